import { afterEach, describe, expect, it } from 'vitest';
import { collectTextFaces, prepareTextFaces, rememberTextFaces, rememberedTextFaces, } from './textFaces';
import type { PageStorage } from './pageStorage';

function memoryStorage(initial?: string): PageStorage & { value: string | null } {
  const s = {
    value: initial ?? null,
    getItem: () => s.value,
    setItem: (_key: string, v: string) => {
      s.value = v;
    },
  };
  return s;
}

function dom(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  document.body.appendChild(root);
  return root;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('collectTextFaces', () => {
  it('lists each face with the characters it shows in code point order, most used first, skipping blank text', () => {
    const root = dom(`
      <p style="font: italic 600 13px serif">Ab😀<b style="font-weight: 700">C</b></p>
      <span style="font: 400 10px monospace">31</span>
      <span style="font: 400 10px monospace">21 3</span>
      <span style="font: 400 20px serif">   </span>`);
    const faces = collectTextFaces(root);
    expect(faces.map((f) => f.text)).toEqual(['123', 'Ab😀', 'C']);
    expect(faces[0].font).toMatch(/normal 400 10px monospace/);
    expect(faces[1].font).toMatch(/italic 600 13px serif/);
    expect(faces[2].font).toMatch(/italic 700 13px serif/);
  });

  it('keeps at most 32 faces and 160 characters a face', () => {
    const many = Array.from({ length: 40 }, (_, i) => `<span style="font-size: ${10 + i}px">x</span>`).join('');
    const long = `<span style="font-size: 99px">${Array.from({ length: 300 }, (_, i) => String.fromCodePoint(0x4e00 + i)).join('')}</span>`;
    const faces = collectTextFaces(dom(long + long + many));
    expect(faces).toHaveLength(32);
    expect([...faces[0].text]).toHaveLength(160);
  });
});

describe('remembered faces', () => {
  it('round-trip through the storage', () => {
    const storage = memoryStorage();
    rememberTextFaces(dom('<span style="font: 400 11px serif">hi</span>'), storage);
    expect(rememberedTextFaces(storage)).toEqual([{ font: expect.stringMatching(/11px serif/), text: 'hi' }]);
  });

  it.each([
    ['nothing stored', undefined],
    ['not JSON', '{'],
    ['not a list', '{"font":"x"}'],
    ['entries of the wrong shape', '[null, 3, {"font": 1, "text": "a"}, {"font": "10px serif", "text": ""}]'],
  ])('%s reads as none', (_label, stored) => {
    expect(rememberedTextFaces(memoryStorage(stored))).toEqual([]);
  });

  it('storage that refuses a write or is missing costs nothing', () => {
    const full: PageStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    const root = dom('<span>a</span>');
    expect(() => rememberTextFaces(root, full)).not.toThrow();
    expect(() => rememberTextFaces(root, null)).not.toThrow();
    expect(rememberedTextFaces(null)).toEqual([]);
  });
});

describe('prepareTextFaces', () => {
  it('lays the faces out out of sight and leaves the document as it was', () => {
    dom('<p>page</p>');
    const before = document.body.innerHTML;
    const observer = new MutationObserver(() => {});
    observer.observe(document.body, { childList: true });
    const prepared = prepareTextFaces(document, [
      { font: 'normal 400 10px monospace', text: '12' },
      { font: 'not a font', text: 'x' },
      { font: 'italic 700 13px serif', text: 'Ab' },
    ]);
    expect(prepared).toBe(2);
    expect(document.body.innerHTML).toBe(before);
    const records = observer.takeRecords();
    observer.disconnect();
    const box = records.flatMap((r) => [...r.addedNodes])[0] as HTMLElement;
    expect(records.flatMap((r) => [...r.removedNodes])).toEqual([box]);
    expect(box.style.visibility).toBe('hidden');
    expect([...box.children].map((line) => [line.textContent, (line as HTMLElement).style.fontSize])).toEqual([
      ['12', '10px'],
      ['Ab', '13px'],
    ]);
  });

  it('does nothing without faces', () => {
    expect(prepareTextFaces(document, [])).toBe(0);
  });
});
