import { machineFontStack, recheckFontStacks, resolveFontStack, type MeasureFont } from './fontStack';
import type { PageStorage } from './pageStorage';

// A system as WebKit sees it: the width of the probe in each face, and the
// faces the generic families stand for. A list is set in its first family
// that is installed, else in its generic family; a list the canvas refuses
// measures NaN.
function system(installed: Record<string, number>, generic: Record<string, number> = { monospace: 9, serif: 7, 'sans-serif': 8 }): MeasureFont {
  return (list) => {
    if (list.includes('refused')) return Number.NaN;
    for (const raw of list.split(',')) {
      const family = raw.trim().replace(/^'|'$/g, '');
      if (family in installed) return installed[family];
      if (family in generic) return generic[family];
    }
    return Number.NaN;
  };
}

const MONO = "'JetBrains Mono', 'SF Mono', 'DejaVu Sans Mono', monospace";
const UI = "-apple-system, 'Segoe UI', Arial, sans-serif";

describe('font stacks cut to the installed family', () => {
  it.each([
    ['the first installed family and the generic one', MONO, { 'DejaVu Sans Mono': 9 }, "'DejaVu Sans Mono', monospace"],
    ['a preferred family when it is there', MONO, { 'JetBrains Mono': 8.5, 'DejaVu Sans Mono': 9 }, "'JetBrains Mono', monospace"],
    ['a sans-serif family as wide as the default one', UI, { 'Segoe UI': 8 }, "'Segoe UI', sans-serif"],
    ['an alias the system accepts', UI, { Arial: 7.5 }, 'Arial, sans-serif'],
    ['the generic family alone when none is installed', UI, {}, 'sans-serif'],
    ['everything from the first generic family on', 'Inter, system-ui, sans-serif', {}, 'system-ui, sans-serif'],
    ['a family the canvas refuses is passed over', "refused, 'DejaVu Sans Mono', monospace", { 'DejaVu Sans Mono': 9 }, "'DejaVu Sans Mono', monospace"],
  ])('%s', (_, stack, installed, expected) => {
    expect(resolveFontStack(stack, system(installed))).toBe(expected);
  });

  it('keeps the stack when nothing can be measured', () => {
    expect(resolveFontStack(MONO, null)).toBe(MONO);
    // The generic family measured against cannot be set.
    expect(resolveFontStack(MONO, system({ 'DejaVu Sans Mono': 9 }, { monospace: 9 }))).toBe(MONO);
    // A stack without a generic family.
    expect(resolveFontStack("'DejaVu Sans Mono'", system({ 'DejaVu Sans Mono': 9 }))).toBe("'DejaVu Sans Mono'");
  });
});

describe('font stacks remembered on this machine', () => {
  function memory(initial: Record<string, string> = {}): PageStorage & { map: Map<string, string> } {
    const map = new Map(Object.entries(initial));
    return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v) };
  }

  it('measures a stack once, answers from memory on the next start, and takes a new font from the recheck on', () => {
    const storage = memory();
    let measured = 0;
    const counting = (fonts: Record<string, number>): MeasureFont => {
      const measure = system(fonts);
      return (list) => (measured++, measure(list));
    };
    expect(machineFontStack(MONO, storage, counting({ 'DejaVu Sans Mono': 9 }))).toBe("'DejaVu Sans Mono', monospace");
    expect(measured).toBeGreaterThan(0);

    measured = 0;
    const installed = counting({ 'JetBrains Mono': 8.5, 'DejaVu Sans Mono': 9 });
    expect(machineFontStack(MONO, storage, installed)).toBe("'DejaVu Sans Mono', monospace");
    expect(measured).toBe(0);
    expect(recheckFontStacks(storage, installed)).toEqual([MONO]);
    expect(machineFontStack(MONO, storage, installed)).toBe("'JetBrains Mono', monospace");
    expect(recheckFontStacks(storage, installed)).toEqual([]);
    // A stack the page no longer asks for is not kept.
    storage.map.set('korvane.fontStacks', JSON.stringify({ ...JSON.parse(storage.map.get('korvane.fontStacks')!), 'old, serif': 'serif' }));
    recheckFontStacks(storage, installed);
    expect(JSON.parse(storage.map.get('korvane.fontStacks')!)).not.toHaveProperty(['old, serif']);
  });

  it.each([
    ['unreadable memory', '{'],
    ['memory of another shape', '["x"]'],
    ['an empty result', JSON.stringify({ [UI]: ' ' })],
  ])('%s is measured anew', (_label, stored) => {
    const storage = memory({ 'korvane.fontStacks': stored });
    expect(machineFontStack(UI, storage, system({ Arial: 7.5 }))).toBe('Arial, sans-serif');
    expect(JSON.parse(storage.map.get('korvane.fontStacks')!)).toEqual({ [UI]: 'Arial, sans-serif' });
  });

  it('remembers nothing it could not measure', () => {
    const storage = memory();
    expect(machineFontStack(UI, storage, null)).toBe(UI); // no canvas in this document
    expect(storage.map.size).toBe(0);
    expect(recheckFontStacks(storage, null)).toEqual([]);
  });
});
