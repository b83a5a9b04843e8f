import { ChannelRefresh, OFFLINE_NO_CACHE, OFFLINE_SNAPSHOT, sidebarStatus, subscriberCount, type ChannelRefreshDeps } from './channelRefresh';
import type { CacheStore } from './cache';
import { PostCaches, WRITE_BEHIND_MS } from './postCache';
import { mappedPost, rawPost } from '../testing/posts';
import type { RawPost } from './types';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const raw = (id: number, extra: Partial<RawPost> = {}): RawPost => rawPost(id, { published_at: '2026-03-09T10:00:00Z', views: 100, ...extra });
const rec = (id: number, extra = {}) => mappedPost(raw(id), NOW, extra);

function setup(opts: { cache?: Record<string, unknown>; online?: boolean; visible?: number[] } = {}) {
  const store = new Map<string, unknown>(Object.entries(opts.cache ?? {}));
  const calls: string[] = [];
  const reads: string[] = [];
  const writes: string[] = [];
  const updates: [string, unknown][] = [];
  let visible = opts.visible ?? [];
  const scan = vi.fn(async (_h: string): Promise<unknown> => ({ posts: [raw(3), raw(2), raw(1)], subscribers_count: 500, channel_title: 'News', can_view_stats: 1 }));
  const refresh = vi.fn(async (_h: string, _o: { sinceId?: number; ids?: number[] }): Promise<unknown> => ({ refreshed_posts: [], delta_posts: [], subscribers_count: 0 }));
  const cacheStore: CacheStore = {
    get: async (k) => { reads.push(k); return store.get(k); },
    set: async (k, v) => { writes.push(k); store.set(k, JSON.parse(JSON.stringify(v))); },
    delete: async (k) => { store.delete(k); },
  };
  const deps: ChannelRefreshDeps = {
    scanChannel: (h) => { calls.push(`scan ${h}`); return scan(h); },
    refreshChannel: (h, o) => { calls.push(`refresh ${h} ${JSON.stringify(o)}`); return refresh(h, o); },
    cancelBackgroundScan: async () => calls.push('cancel'),
    pushChannelAuto: async (h) => calls.push(`push ${h}`),
    updateChannel: (h, c) => updates.push([h, c]),
    channelName: () => 'Old name',
    visibleIds: () => visible,
    classify: (text) => (text.includes('flood') ? { type: 'rateLimit', message: text, status: 'error' } : { type: 'connection', message: 'net', status: 'offline' }),
    canonical: (h) => '@' + h.replace(/^@+/, '').toLowerCase(),
    now: () => Date.now(),
    log: () => undefined,
  };
  const caches = new PostCaches(cacheStore, (message, error) => deps.log?.(message, error));
  const view = new ChannelRefresh(deps, caches, opts.online ?? true);
  return { view, caches, cacheStore, deps, store, calls, reads, writes, updates, scan, refresh, setVisible: (v: number[]) => (visible = v) };
}

const flush = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };

beforeEach(() => { vi.useFakeTimers(); vi.setSystemTime(NOW); });
afterEach(() => vi.useRealTimers());

describe('opening a channel', () => {
  it('scans a channel without cache, pins the first post, caches it and updates the record', async () => {
    const { view, store, calls, updates } = setup();
    await view.select('@news');
    const s = view.getState();
    expect(calls).toEqual(['cancel', 'scan @news', 'push @news']);
    expect(s.posts.map((p) => [p.rawId, p.pinned])).toEqual([[3, true], [2, false], [1, false]]);
    expect(s).toMatchObject({ syncStatus: 'live', lastSync: NOW, stats: { subscribers_count: 500, channel_title: 'News', can_view_stats: true, stats_dc: null } });
    expect(updates).toEqual([['@news', { subs: 500, name: 'News' }]]);
    await flush();
    expect(store.get('scan:@news')).toMatchObject({ timestamp: NOW, posts: [{ rawId: 3 }, { rawId: 2 }, { rawId: 1 }] });
  });

  it('opened offline without cache shows the connection banner and sends nothing', async () => {
    const { view, calls } = setup({ online: false });
    await view.select('@news');
    expect(calls).toEqual(['cancel']);
    expect(view.getState()).toMatchObject({ syncStatus: 'offline', banner: { type: 'connection', message: OFFLINE_NO_CACHE } });
    expect(sidebarStatus(view.getState())).toBe('offline');
  });

  it.each([
    ['with a cache', { 'scan:@a': { posts: [rec(8)], stats: null, timestamp: NOW - 1000 } }, 1],
    ['without a cache', {}, 3],
  ])('is opening only while the cache is read, %s', async (_, cache, posts) => {
    const { view } = setup({ cache });
    const states: [boolean, number][] = [];
    view.subscribe(() => states.push([view.getState().opening, view.getState().posts.length]));
    const opened = view.select('@a');
    expect(view.getState()).toMatchObject({ handle: '@a', opening: true, posts: [] });
    await opened;
    expect(view.getState().opening).toBe(false);
    expect(view.getState().posts).toHaveLength(posts);
    // Once opened, no later state says opening again; the posts came after it ended.
    const ended = states.findIndex(([o]) => !o);
    expect(states.slice(ended).every(([o]) => !o)).toBe(true);
    expect(states.slice(0, ended).every(([, n]) => n === 0)).toBe(true);
  });

  it('opens a channel on a read started before it existed, without reading that cache again', async () => {
    const early = { posts: [rec(7)], stats: null, timestamp: NOW - 500 };
    const { view, reads, calls, caches } = setup({ cache: { 'scan:@a': { posts: [rec(9)], stats: null, timestamp: NOW } } });
    caches.preload({ handle: '@a', read: Promise.resolve(early) });
    caches.preload({ handle: '@b', read: Promise.resolve(null) });
    await view.select('@a');
    expect(view.getState()).toMatchObject({ handle: '@a', opening: false, lastSync: NOW - 500, posts: [{ rawId: 7 }] });
    expect(reads).toEqual([]);
    expect(calls).toEqual(['cancel']);
    // A channel already held is not replaced by a later preload.
    caches.preload({ handle: '@a', read: Promise.resolve(null) });
    await view.select('@a');
    expect(view.getState().posts).toMatchObject([{ rawId: 7 }]);
  });

  it('shows a read that is already in within the same call, with no empty state in between', async () => {
    const early = { posts: [rec(7)], stats: null, timestamp: NOW - 500 };
    const { view, reads, caches } = setup();
    const states: [string | null, boolean, number][] = [];
    view.subscribe(() => states.push([view.getState().handle, view.getState().opening, view.getState().posts.length]));
    caches.preload({ handle: '@a', read: Promise.resolve(early), done: { cache: early } });
    const opened = view.select('@a');
    expect(view.getState()).toMatchObject({ handle: '@a', opening: false, lastSync: NOW - 500, posts: [{ rawId: 7 }] });
    expect(states).toEqual([['@a', false, 1]]);
    await opened;
    expect(reads).toEqual([]);
  });

  it('shows the cache without scanning, and drops a cache read that lost the race to another selection', async () => {
    const cached = { posts: [rec(8)], stats: null, timestamp: NOW - 1000 };
    const { view, calls } = setup({ cache: { 'scan:@a': cached, 'scan:@b': { ...cached, posts: [rec(9)] } } });
    const first = view.select('@a');
    const second = view.select('@b');
    await Promise.all([first, second]);
    expect(view.getState()).toMatchObject({ handle: '@b', lastSync: NOW - 1000, posts: [{ rawId: 9 }] });
    expect(calls).toEqual(['cancel', 'cancel']);
  });

  it.each([
    ['2 hours and 1 second old', 7_201_000, 1],
    ['exactly 2 hours old', 7_200_000, 0],
  ])('a cache %s starts %i scoped refresh after 800 ms', async (_, age, expected) => {
    const { view, refresh } = setup({ cache: { 'scan:@a': { posts: [rec(8)], stats: null, timestamp: NOW - age } } });
    await view.select('@a');
    vi.advanceTimersByTime(799);
    expect(refresh).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    await flush();
    expect(refresh).toHaveBeenCalledTimes(expected);
  });

  it('cancels the stale refresh when the channel changes within 800 ms', async () => {
    const old = { posts: [rec(8)], stats: null, timestamp: NOW - 9_000_000 };
    const { view, refresh } = setup({ cache: { 'scan:@a': old, 'scan:@b': { ...old, timestamp: NOW } } });
    await view.select('@a');
    vi.advanceTimersByTime(500);
    await view.select('@b');
    vi.advanceTimersByTime(2000);
    await flush();
    expect(refresh).not.toHaveBeenCalled();
  });
});

describe('refresh', () => {
  const cached = { posts: [rec(10, { pinned: true, media: 'image', mediaPath: 'm/10.jpg' }), rec(9)], stats: null, timestamp: NOW };

  it.each([
    [{ shiftKey: true }, 'scan'],
    [{ metaKey: true }, 'scan'],
    [{ ctrlKey: true }, 'scan'],
    [{}, 'refresh'],
    [undefined, 'refresh'],
  ])('a click %j runs a %s', async (ev, kind) => {
    const { view, calls } = setup({ cache: { 'scan:@a': cached } });
    await view.select('@a');
    await view.refresh(ev);
    expect(calls[1]).toMatch(new RegExp(`^${kind} @a`));
  });

  it('sends the highest id and the visible ids, and merges into what is held when the answer comes', async () => {
    const { view, store, refresh } = setup({ cache: { 'scan:@a': cached }, visible: [10, 9] });
    await view.select('@a');
    let answer!: (v: unknown) => void;
    refresh.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const pending = view.refresh();
    expect(refresh).toHaveBeenCalledWith('@a', { sinceId: 10, ids: [10, 9] });
    expect(view.getState().syncStatus).toBe('syncing');
    view.handleProgress({ type: 'background', handle: 'A', total_so_far: 50, cap: 100, new_posts: [raw(4)] });
    answer({ refreshed_posts: [raw(10, { views: 777, has_media: false })], delta_posts: [raw(12), raw(10, { views: 778 })], subscribers_count: 900 });
    await pending;
    const s = view.getState();
    expect(s.posts.map((p) => p.rawId)).toEqual([12, 10, 9, 4]);
    expect(s.posts[1]).toMatchObject({ views: 778, pinned: true, media: 'image', mediaPath: 'm/10.jpg' });
    expect(s.posts[0].pinned).toBe(false);
    expect(s.stats).toEqual({ subscribers_count: 900, can_view_stats: false, stats_dc: null });
    await flush();
    expect((store.get('scan:@a') as { posts: unknown[] }).posts).toHaveLength(4);
  });

  it('with nothing held and no visible card sends nothing and stays live', async () => {
    const { view, calls, scan } = setup();
    scan.mockResolvedValueOnce({ posts: [] });
    await view.select('@a');
    await view.refresh({});
    expect(calls).toEqual(['cancel', 'scan @a']);
    expect(view.getState().syncStatus).toBe('live');
    await view.refresh({ shiftKey: true });
    expect(calls[2]).toBe('scan @a');
  });

  it('offline: shows the snapshot banner and sends nothing; coming back online retries', async () => {
    const { view, calls } = setup({ cache: { 'scan:@a': cached } });
    await view.select('@a');
    view.setOnline(false);
    await view.refresh();
    expect(view.getState()).toMatchObject({ syncStatus: 'offline', banner: { type: 'connection', message: OFFLINE_SNAPSHOT } });
    expect(calls).toEqual(['cancel']);
    view.setOnline(true);
    await flush();
    expect(calls[1]).toMatch(/^refresh @a/);
    expect(view.getState()).toMatchObject({ syncStatus: 'live', banner: null });
  });

  it('a failure shows the classified banner and keeps the held data', async () => {
    const { view, scan } = setup({ cache: { 'scan:@a': cached } });
    await view.select('@a');
    scan.mockRejectedValueOnce(new Error('FLOOD_WAIT flood'));
    await view.refresh({ mode: 'full' });
    expect(view.getState()).toMatchObject({ syncStatus: 'error', banner: { type: 'rateLimit', message: 'FLOOD_WAIT flood' }, lastSync: NOW });
    expect(view.getState().posts).toHaveLength(2);
  });

  it('a scan answered after switching channels updates that channel only', async () => {
    const { view, store, updates, scan } = setup({ cache: { 'scan:@b': cached } });
    let answer!: (v: unknown) => void;
    scan.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const pending = view.select('@a');
    await flush();
    await view.select('@b');
    answer({ posts: [raw(50)], subscribers_count: 10, channel_title: '' });
    await pending;
    await flush();
    expect(view.getState()).toMatchObject({ handle: '@b', syncStatus: 'live', posts: [{ rawId: 10 }, { rawId: 9 }] });
    expect(updates).toEqual([['@a', { subs: 10, name: 'Old name' }]]);
    expect(store.get('scan:@a')).toMatchObject({ posts: [{ rawId: 50, pinned: true }] });
  });
});

describe('view figures', () => {
  it.each([
    [{ subscribers_count: 900 }, 100, 900],
    [{ subscribers_count: 0 }, 100, 100],
    [null, undefined, 0],
  ])('stats %j with record subs %s give %i subscribers', (stats, subs, expected) => {
    const full = stats ? { can_view_stats: false, stats_dc: null, ...stats } : null;
    expect(subscriberCount(full, subs)).toBe(expected);
  });

  it.each([
    [false, 'authExpired', 'error', 'offline'],
    [true, 'authExpired', 'error', 'expired'],
    [true, 'rateLimit', 'error', 'error'],
    [true, null, 'syncing', 'syncing'],
  ] as const)('online %s with banner %s and status %s shows %s', (online, type, syncStatus, expected) => {
    expect(sidebarStatus({ online, banner: type ? { type, message: '' } : null, syncStatus })).toBe(expected);
  });
});

describe('store failures', () => {
  it('an unreadable cache counts as none, and a failed cache write is logged while the view keeps the scan', async () => {
    const { view, scan, cacheStore, deps } = setup();
    const logged: unknown[] = [];
    cacheStore.get = async () => { throw new Error('store unavailable'); };
    cacheStore.set = async () => { throw new Error('disk full'); };
    deps.log = (message) => logged.push(message);
    await view.select('@a');
    await flush();
    expect(scan).toHaveBeenCalledTimes(1);
    expect(view.getState()).toMatchObject({ syncStatus: 'live', banner: null });
    expect(view.getState().posts).toHaveLength(3);
    expect(logged).toEqual(['Cache write failed:']);
  });
});

describe('background pass', () => {
  it('grows the view past 500 while the cache keeps the 500 highest ids; a scoped refresh cuts the view', async () => {
    const { view, store, scan } = setup({ visible: [1] });
    scan.mockResolvedValue({ posts: Array.from({ length: 200 }, (_, i) => raw(6000 - i)) });
    await view.select('@a');
    expect(view.getState().posts).toHaveLength(200);
    for (let b = 0; b < 50; b++) {
      const batch = Array.from({ length: 100 }, (_, i) => raw(5800 - b * 100 - i));
      view.handleProgress({ type: 'background', handle: '@A', total_so_far: (b + 1) * 100, new_posts: batch });
    }
    await flush();
    await vi.runAllTimersAsync();
    expect(view.getState().posts).toHaveLength(5200);
    expect(view.getState().backgroundScan).toEqual({ handle: '@a', total_so_far: 5000, cap: 5000 });
    const cachedPosts = (store.get('scan:@a') as { posts: { rawId: number }[] }).posts;
    expect(cachedPosts).toHaveLength(500);
    expect(cachedPosts[499].rawId).toBe(5501);
    await view.refresh();
    expect(view.getState().posts).toHaveLength(500);
    // Fifty cache round trips of 500 posts take a while on a loaded machine.
  }, 20_000);

  it('a pass waiting out a flood wait shows the wait until its next batch', async () => {
    const { view } = setup({});
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 100, cap: 900, new_posts: [], wait_seconds: 30 });
    expect(view.getState().backgroundScan).toEqual({ handle: '@a', total_so_far: 100, cap: 900, wait_seconds: 30 });
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 200, cap: 900, new_posts: [raw(3)] });
    expect(view.getState().backgroundScan).toStrictEqual({ handle: '@a', total_so_far: 200, cap: 900 });
  });

  it('a batch for another channel changes only its cache and the background line', async () => {
    const { view, store, calls } = setup({ cache: { 'scan:@a': { posts: [rec(1)], stats: null, timestamp: NOW } } });
    await view.select('@a');
    view.handleProgress({ type: 'background', handle: 'other', total_so_far: 7, new_posts: [raw(2)] });
    view.handleProgress({ type: 'background', handle: 'other', total_so_far: 8, new_posts: [raw(3)] });
    await flush();
    await vi.runAllTimersAsync();
    expect(view.getState().posts.map((p) => p.rawId)).toEqual([1]);
    expect((store.get('scan:@other') as { posts: { rawId: number }[] }).posts.map((p) => p.rawId)).toEqual([3, 2]);
    view.handleProgress({ type: 'background_complete', handle: '@Other' });
    await flush();
    expect(view.getState().backgroundScan).toBeNull();
    expect(calls).toContain('push @other');
  });
});

describe('cache held in memory and written behind', () => {
  const full = () => ({ posts: Array.from({ length: 500 }, (_, i) => rec(1000 - i)), stats: null, timestamp: NOW - 60_000 });
  const cachedIds = (store: Map<string, unknown>, key = 'scan:@a') => (store.get(key) as { posts: { rawId: number }[] }).posts.map((p) => p.rawId);

  it('coalesces a burst of batches into one write at most a second later, without reading the store again', async () => {
    const { view, store, reads, writes } = setup({ cache: { 'scan:@a': { posts: [rec(10)], stats: null, timestamp: NOW - 60_000 } } });
    await view.select('@a');
    for (const id of [9, 8, 7]) view.handleProgress({ type: 'background', handle: '@a', total_so_far: 1, new_posts: [raw(id)] });
    await flush();
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
    expect(writes).toEqual(['scan:@a']);
    expect(cachedIds(store)).toEqual([10, 9, 8, 7]);
    expect(reads).toEqual(['scan:@a']);
  });

  it.each([
    // [what arrives, posts written at once, time stamp written on leaving]
    ['an empty batch', [], false],
    ['older posts into a full cache', [raw(3), raw(2)], false],
    ['a newer post into a full cache', [raw(2000)], true],
  ])('%s: the time stamp moves to now and goes out when the channel changes', async (_label, batch, changesPosts) => {
    const { view, store, writes } = setup({ cache: { 'scan:@a': full(), 'scan:@b': full() } });
    await view.select('@a');
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 600, new_posts: batch });
    await flush();
    await vi.advanceTimersByTimeAsync(5 * WRITE_BEHIND_MS);
    expect(writes).toEqual(changesPosts ? ['scan:@a'] : []);
    await view.select('@b');
    await flush();
    expect(writes).toEqual(['scan:@a']);
    expect(store.get('scan:@a')).toMatchObject({ timestamp: NOW });
    expect(cachedIds(store)[0]).toBe(changesPosts ? 2000 : 1000);
    // Reopened, the channel reads what was written as its last view.
    await view.select('@a');
    expect(view.getState().lastSync).toBe(NOW);
  });

  it('a scoped refresh answered while the channel is reopened keeps every cached post', async () => {
    const cached = { posts: [rec(10), rec(9), rec(8)], stats: null, timestamp: NOW };
    const { view, store, refresh, cacheStore } = setup({ cache: { 'scan:@a': cached, 'scan:@b': { ...cached, posts: [rec(1)] } }, visible: [9] });
    await view.select('@a');
    let answer!: (v: unknown) => void;
    refresh.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const pending = view.refresh();
    await view.select('@b');
    // Back to @a: its cache read is held up until after the refresh lands.
    const get = cacheStore.get;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    cacheStore.get = async (k) => { await gate; return get(k); };
    const reopen = view.select('@a');
    answer({ refreshed_posts: [raw(9, { views: 999 })], delta_posts: [raw(11)], subscribers_count: 0 });
    await flush();
    release();
    await Promise.all([pending, reopen]);
    await flush();
    expect(view.getState().posts.map((p) => p.rawId)).toEqual([11, 10, 9, 8]);
    expect(cachedIds(store)).toEqual([11, 10, 9, 8]);
    expect((store.get('scan:@a') as { posts: { views: number }[] }).posts[2].views).toBe(999);
  });

  it('flush sends held changes at once; a removed channel writes nothing more', async () => {
    const { view, store, writes, caches } = setup({ cache: { 'scan:@a': { posts: [rec(10)], stats: null, timestamp: NOW } } });
    await view.select('@a');
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 1, new_posts: [raw(9)] });
    await flush();
    caches.flush();
    expect(writes).toEqual(['scan:@a']);
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 2, new_posts: [raw(8)] });
    await caches.delete('@a');
    await vi.advanceTimersByTimeAsync(5 * WRITE_BEHIND_MS);
    caches.flush();
    expect(store.has('scan:@a')).toBe(false);
    expect(writes).toEqual(['scan:@a']);
  });
  it('flush settles only once the store has answered every write, a failed one included', async () => {
    const { view, caches, cacheStore } = setup({ cache: { 'scan:@a': { posts: [rec(10)], stats: null, timestamp: NOW }, 'scan:@b': { posts: [rec(5)], stats: null, timestamp: NOW } } });
        const answers: (() => void)[] = [];
    cacheStore.set = (k) => new Promise((resolve, reject) => answers.push(k === 'scan:@a' ? () => reject(new Error('Broken pipe')) : () => resolve(null)));
    await view.select('@a');
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 1, new_posts: [raw(9)] });
    await view.select('@b');
    view.handleProgress({ type: 'background', handle: '@b', total_so_far: 1, new_posts: [raw(4)] });
    await flush();
    let settled = false;
    void caches.flush().then(() => (settled = true));
    await flush();
    expect(answers).toHaveLength(2);
    answers[0]();
    await flush();
    expect(settled).toBe(false);
    answers[1]();
    await flush();
    expect(settled).toBe(true);
  });

  it('a cache cleared from outside is not written back: the view keeps its posts, later batches start afresh', async () => {
    const { view, store, caches } = setup({ cache: { 'scan:@a': { posts: [rec(10), rec(9)], stats: null, timestamp: NOW } } });
    await view.select('@a');
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 1, new_posts: [raw(8)] });
    await flush();
    // What "Clear cached data" does: forget the held copy, then delete the stored one.
    caches.forget('@a');
    store.delete('scan:@a');
    await vi.advanceTimersByTimeAsync(5 * WRITE_BEHIND_MS);
    caches.flush();
    expect(store.has('scan:@a')).toBe(false);
    expect(view.getState().posts.map((p) => p.rawId)).toEqual([10, 9, 8]);
    view.handleProgress({ type: 'background', handle: '@a', total_so_far: 2, new_posts: [raw(7)] });
    await flush();
    await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
    expect(cachedIds(store)).toEqual([7]);
  });
});
