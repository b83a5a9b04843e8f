import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AtlasOverlay, type AtlasEngine } from './AtlasOverlay';

// Two channels, three posts; x and y span 0..10, so the map area (1000 × 680 px
// here) puts (0,0) at (60, 40.8) and (10,10) at (940, 639.2).
const RESULT = {
  status: 'success',
  mode: 'local',
  channels: ['@alpha_news', '@beta_blog'],
  points: [
    { x: 0, y: 0, channel: '@alpha_news', rawId: 1, views: 1200, text: 'short one', topic: 'Космос', date: '2026-03-05T10:00:00Z' },
    { x: 10, y: 10, channel: '@beta_blog', rawId: 2, views: 40, text: 'second', topic: 'Кухня' },
    { x: 5, y: 5, channel: '@alpha_news', rawId: 3, views: 0, text: 'middle' },
  ],
  topicLabels: [{ x: 2, y: 2, name: 'Космос' }],
  centroids: [
    { x: 2.5, y: 2.5, channel: '@alpha_news' },
    { x: 10, y: 10, channel: '@beta_blog' },
  ],
  channelTopics: { '@alpha_news': [{ id: 't0', name: 'Космос', weight: 0.6 }, { id: 't1', name: 'Наука', weight: 0.4 }], '@beta_blog': [] },
};

const SEARCH = {
  status: 'success',
  matches: [{ handle: '@alpha_news', rawId: 1 }],
  channels: [
    { handle: '@alpha_news', score: 0.42, hits: 3 },
    { handle: '@gamma_off_map', score: 0.21, hits: 1 },
  ],
  posts: [{ handle: '@alpha_news', rawId: 1, date: '2026-03-05T10:00:00Z', text: 'line one\nline two', views: 12345, reactions: 7, forwards: 0, sr: 1.5 }],
};

function fakeEngine(over: Partial<Record<keyof AtlasEngine, any>> = {}) {
  return {
    contentAtlas: vi.fn(async () => RESULT),
    contentSearch: vi.fn(async () => SEARCH),
    getPost: vi.fn(async () => ({ status: 'success', text: 'the full text of the post' })),
    progress: null,
    ...over,
  };
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

function mount(engine = fakeEngine(), { verified = false, listeners = [] as ((n: any) => void)[] } = {}) {
  const onClose = vi.fn();
  const view = render(
    <AtlasOverlay
      handles={['@alpha_news', '@beta_blog']}
      engine={engine}
      aiGet={async () => ({ verified })}
      onProgress={(l) => {
        listeners.push(l);
        return () => undefined;
      }}
      onClose={onClose}
    />,
  );
  const $ = (sel: string) => view.container.querySelector(sel) as HTMLElement | null;
  return { ...view, engine, onClose, $, listeners };
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(680);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('loading', () => {
  it.each([
    ['no key', async () => ({ status: 'no_ai_key' }), 'Нужен ключ OpenRouter — добавьте его в Настройки → AI, чтобы построить атлас.'],
    ['unavailable', async () => ({ status: 'unavailable' }), 'Атлас недоступен — движок эмбеддингов выключен в этой сборке.'],
    ['no answer', async () => null, 'Атлас недоступен — движок эмбеддингов выключен в этой сборке.'],
    ['empty', async () => ({ status: 'success', points: [] }), 'Нет постов для атласа — сначала отсканируйте каналы.'],
    ['a failure', async () => Promise.reject(new Error('AI provider failed: HTTP 500 on /embeddings')), 'AI provider failed: HTTP 500 on /embeddings'],
  ])('%s shows its error in place of the map', async (_, answer, text) => {
    const { $ } = mount(fakeEngine({ contentAtlas: vi.fn(answer) }));
    await settle();
    expect($('[data-atlas-error]')!.textContent).toBe(text);
    expect($('[data-atlas-dots]')).toBeNull();
  });

  it('shows the phase from notices, the client notice standing in until one arrives', async () => {
    let finish!: (v: unknown) => void;
    const engine = fakeEngine({ contentAtlas: vi.fn(() => new Promise((r) => (finish = r))), progress: { type: 'atlas_progress', done: 2, total: 9 } });
    const { $, listeners } = mount(engine);
    await settle();
    expect($('[data-atlas-phase]')!.textContent).toBe('Эмбеддинг постов… 2/9 (разово, дальше из кэша)');
    act(() => listeners.forEach((l) => l({ type: 'background', handle: '@x' })));
    act(() => listeners.forEach((l) => l({ type: 'atlas_projecting', count: 3 })));
    expect($('[data-atlas-phase]')!.textContent).toBe('Проецирую карту (3 постов)…');
    act(() => listeners.forEach((l) => l({ type: 'atlas_topics' })));
    expect($('[data-atlas-phase]')!.textContent).toBe('Размечаю темы…');
    finish(RESULT);
    await settle();
    expect($('[data-atlas-phase]')).toBeNull();
    expect(engine.contentAtlas).toHaveBeenCalledWith(['@alpha_news', '@beta_blog']);
  });

  it('shows a map answered in pages at once and adds each next page as it comes', async () => {
    const first = { ...RESULT, map: 'm1', from: 0, total: 3, fitted: 2, points: RESULT.points.slice(0, 2) };
    let nextAnswer!: (v: unknown) => void;
    const contentAtlas = vi.fn((_handles: string[], page?: { map: string; from: number }) => (page ? new Promise((r) => (nextAnswer = r)) : Promise.resolve(first)));
    const { $ } = mount(fakeEngine({ contentAtlas }));
    await settle();
    // The fitted sample is on screen while the rest is asked for.
    expect($('[data-atlas-count]')!.textContent).toBe('2 постов · 2 каналов');
    expect(contentAtlas).toHaveBeenLastCalledWith(['@alpha_news', '@beta_blog'], { map: 'm1', from: 2 });
    nextAnswer({ ...RESULT, map: 'm1', from: 2, total: 3, fitted: 2, points: RESULT.points.slice(2) });
    await settle();
    expect($('[data-atlas-count]')!.textContent).toBe('3 постов · 2 каналов');
    expect(contentAtlas).toHaveBeenCalledTimes(2);
  });
});

describe('the loaded map', () => {
  it('shows the counts, the local note, labels, centroids, legend and the channel card', async () => {
    const { $, container, getByText } = mount();
    await settle();
    expect($('[data-atlas-count]')!.textContent).toBe('3 постов · 2 каналов');
    expect($('[data-atlas-local-note]')).not.toBeNull();
    expect([...container.querySelectorAll('[data-atlas-label]')].map((e) => e.textContent)).toEqual(['Космос']);
    const label = $('[data-atlas-label]')!;
    expect([label.style.left, label.style.top]).toEqual(['23.6%', '23.6%']);
    fireEvent.click(getByText('подписи'));
    expect(container.querySelectorAll('[data-atlas-label]')).toHaveLength(0);

    expect($('[data-atlas-legend]')!.textContent).toContain('каналы · 2');
    fireEvent.click($('[data-atlas-centroid="@alpha_news"]')!);
    const card = $('[data-atlas-card]')!;
    expect([...card.querySelectorAll('[data-atlas-topic]')].map((e) => e.textContent)).toEqual(['Космос60%', 'Наука40%']);
    fireEvent.click($('[data-atlas-legend-row="@beta_blog"]')!);
    expect($('[data-atlas-card]')!.textContent).toContain('нет данных по темам');
    fireEvent.click($('[data-atlas-legend-row="@beta_blog"]')!);
    expect($('[data-atlas-card]')).toBeNull();

    fireEvent.mouseEnter($('[data-atlas-legend-row="@beta_blog"]')!);
    expect($('[data-atlas-centroid="@alpha_news"]')!.style.opacity).toBe('0.25');
    expect($('[data-atlas-centroid="@beta_blog"]')!.style.opacity).toBe('1');
  });

  it('a press and release moving 3 px then clicking a dot selects its channel; 5 px does not', async () => {
    const { $, getByText } = mount();
    await settle();
    const map = $('[data-atlas-map]')!;
    const gesture = (dx: number) => {
      fireEvent.mouseDown(map, { button: 0, clientX: 60, clientY: 40.8 });
      act(() => {
        window.dispatchEvent(new MouseEvent('mousemove', { clientX: 60 + dx, clientY: 40.8 }));
        window.dispatchEvent(new MouseEvent('mouseup', { clientX: 60 + dx, clientY: 40.8 }));
      });
    };
    gesture(5);
    await settle();
    // The map moved with the pointer: the dot at (60, 40.8) is now at (65, 40.8).
    fireEvent.click(map, { clientX: 65, clientY: 40.8 });
    expect($('[data-atlas-card]')).toBeNull();

    fireEvent.click(getByText('⟲ перемотка'));
    await settle();
    gesture(3);
    await settle();
    fireEvent.click(map, { clientX: 63, clientY: 40.8 });
    expect($('[data-atlas-card]')!.textContent).toContain('@alpha_news');
  });

  it('wheel steps zoom around the pointer between 0.5 and 6', async () => {
    const { $ } = mount();
    await settle();
    const map = $('[data-atlas-map]')!;
    // The test DOM's WheelEvent carries no pointer position: a mouse event with a deltaY.
    const wheel = (deltaY: number) => {
      const e = new MouseEvent('wheel', { clientX: 500, clientY: 340, bubbles: true, cancelable: true });
      Object.defineProperty(e, 'deltaY', { value: deltaY });
      act(() => {
        map.dispatchEvent(e);
      });
      expect(e.defaultPrevented).toBe(true);
    };
    const layer = () => (map.querySelector('[data-atlas-label]')!.parentElement as HTMLElement).style.transform;
    for (let i = 0; i < 20; i++) wheel(-100);
    await settle();
    expect(layer()).toBe(`translate(${500 - 500 * 6}px, ${340 - 340 * 6}px) scale(6)`);
    for (let i = 0; i < 40; i++) wheel(100);
    await settle();
    expect(layer()).toMatch(/scale\(0\.5\)$/);
  });

  it('hovering a dot shows its tooltip and fetches the full text once', async () => {
    const { $, engine } = mount();
    await settle();
    const map = $('[data-atlas-map]')!;
    fireEvent.mouseMove(map, { clientX: 61, clientY: 41 });
    expect($('[data-atlas-tooltip]')!.textContent).toContain('short one');
    expect($('[data-atlas-tooltip]')!.textContent).toContain('1.2k просм.');
    await settle();
    expect($('[data-atlas-tooltip-text]')!.textContent).toBe('the full text of the post');
    fireEvent.mouseMove(map, { clientX: 300, clientY: 600 });
    expect($('[data-atlas-tooltip]')).toBeNull();
    fireEvent.mouseMove(map, { clientX: 60, clientY: 40 });
    await settle();
    expect(engine.getPost).toHaveBeenCalledTimes(1);
    expect(engine.getPost).toHaveBeenCalledWith('@alpha_news', 1);
  });
});

describe('search', () => {
  it('without a verified key: HyDE off and disabled, blank text sends nothing, Enter searches, the drawer fills', async () => {
    const { $, container, engine, getByText } = mount();
    await settle();
    const hyde = getByText('HyDE').closest('button')!;
    expect(hyde.disabled).toBe(true);
    expect(hyde.title).toBe('HyDE требует проверенный ключ OpenRouter — Настройки → AI');
    expect(container.textContent).not.toContain('HyDE ON');

    const input = $('[data-atlas-input]') as HTMLInputElement;
    fireEvent.input(input, { target: { value: '    ' } });
    fireEvent.click($('[data-atlas-send]')!);
    expect(engine.contentSearch).not.toHaveBeenCalled();

    fireEvent.input(input, { target: { value: '  космос и ракеты ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(engine.contentSearch).toHaveBeenCalledWith({ query: 'космос и ракеты', k: 250, hyde: false });
    const drawer = $('[data-atlas-drawer]')!;
    expect($('[data-atlas-query]')!.textContent).toBe('«космос и ракеты»');
    expect(drawer.textContent).toContain('1 постов · 2 каналов в выдаче');
    expect([...drawer.querySelectorAll('[data-atlas-percent]')].map((e) => e.textContent)).toEqual(['100%', '50%']);
    expect(drawer.querySelector('[data-atlas-result-channel]')!.textContent).toContain('3 постов в выдаче · Космос, Наука');
    const card = drawer.querySelector('[data-atlas-result-post]')!.textContent!;
    expect(card).toContain('line one\nline two');
    expect(card).toContain('12k просм.');
    expect(card).toContain('❤ 7');
    expect(card).not.toContain('🔁');
    expect(card).toContain('SR 1.5%');
    expect($('[data-atlas-chip]')).toBeNull();
    expect($('[data-atlas-legend]')!.style.opacity).toBe('0');

    fireEvent.click(drawer.querySelector('button')!);
    expect($('[data-atlas-drawer]')).toBeNull();
    expect($('[data-atlas-chip]')).not.toBeNull();
  });

  it('with a verified key HyDE is on and can be switched off; a chip fills the input and searches', async () => {
    const { $, container, engine, getByText } = mount(fakeEngine(), { verified: true });
    await settle();
    expect(container.textContent).toContain('HyDE ON');
    fireEvent.click(getByText('AI-агенты и Claude'));
    await settle();
    expect(($('[data-atlas-input]') as HTMLInputElement).value).toBe('AI-агенты и Claude');
    expect(engine.contentSearch).toHaveBeenLastCalledWith({ query: 'AI-агенты и Claude', k: 250, hyde: true });
    expect($('[data-atlas-query]')!.textContent).toContain('HyDE');
    fireEvent.click(container.querySelector('button[title^="HyDE"]')!);
    fireEvent.click($('[data-atlas-send]')!);
    await settle();
    expect(engine.contentSearch).toHaveBeenLastCalledWith({ query: 'AI-агенты и Claude', k: 250, hyde: false });
    expect(container.textContent).not.toContain('HyDE ON');
  });

  it('"no_ai_key" shows its message over the map; other failures are ignored', async () => {
    const contentSearch = vi.fn(async () => Promise.reject(new Error('boom')));
    const { $, engine } = mount(fakeEngine({ contentSearch }));
    await settle();
    const input = $('[data-atlas-input]') as HTMLInputElement;
    fireEvent.input(input, { target: { value: 'что-то' } });
    fireEvent.click($('[data-atlas-send]')!);
    await settle();
    expect($('[data-atlas-error]')).toBeNull();
    expect($('[data-atlas-send]')!.textContent).toBe('↑');
    engine.contentSearch.mockImplementation(async () => ({ status: 'no_ai_key' }));
    fireEvent.click($('[data-atlas-send]')!);
    await settle();
    expect($('[data-atlas-error]')!.textContent).toBe('Нужен ключ OpenRouter — добавьте его в Настройки → AI.');
    expect($('[data-atlas-dots]')).not.toBeNull();
  });
});
