import type { CacheStore } from './cache';
import { PostCaches, WRITE_BEHIND_MS, type Urgency } from './postCache';
import type { PostCache, PostRecord } from './types';

const cacheOf = (...ids: number[]): PostCache => ({ posts: ids.map((rawId) => ({ rawId }) as PostRecord), stats: null, timestamp: 1 });

function setup(stored: Record<string, PostCache> = {}) {
  const store = new Map<string, unknown>(Object.entries(stored));
  const reads: string[] = [];
  const writes: string[] = [];
  const backing: CacheStore = {
    get: async (k) => { reads.push(k); return store.get(k); },
    set: async (k, v) => { writes.push(k); store.set(k, v); },
    delete: async (k) => { store.delete(k); },
  };
  return { caches: new PostCaches(backing, () => undefined), store, reads, writes };
}

const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('post caches written behind', () => {
  it.each<[Urgency, string[], string[]]>([
    // [urgency, written at once, written within WRITE_BEHIND_MS]
    ['now', ['scan:@a'], ['scan:@a']],
    ['soon', [], ['scan:@a']],
    ['later', [], []],
  ])('a change marked %s is written %j at once and %j a second later', async (urgency, atOnce, later) => {
    const { caches, writes } = setup({ 'scan:@a': cacheOf(1) });
    await caches.change('@a', (held) => [{ ...held!, posts: [...held!.posts, { rawId: 2 } as PostRecord] }, urgency]);
    await settle();
    expect(writes).toEqual(atOnce);
    await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
    expect(writes).toEqual(later);
    await caches.flush();
    expect(writes).toEqual(['scan:@a']);
  });

  it('reads the store once per held channel, and a change that answers null writes nothing', async () => {
    const { caches, reads, writes } = setup({ 'scan:@a': cacheOf(1) });
    expect((await caches.peek('@a'))?.posts).toHaveLength(1);
    expect(caches.hold('@a').settled).toBe(false);
    await caches.hold('@a').loaded;
    expect(await caches.change('@a', () => null)).toEqual(cacheOf(1));
    await caches.flush();
    expect(reads).toEqual(['scan:@a', 'scan:@a']);
    expect(writes).toEqual([]);
  });

  it('a replaced cache wins over a stored one that arrives later, and a forgotten one is never written', async () => {
    const { caches, store } = setup({ 'scan:@a': cacheOf(1) });
    caches.replace('@a', cacheOf(7, 8));
    await caches.hold('@a').loaded;
    expect(caches.hold('@a').cache).toEqual(cacheOf(7, 8));
    await settle();
    expect(store.get('scan:@a')).toEqual(cacheOf(7, 8));
    void caches.change('@a', () => [cacheOf(9), 'soon']);
    await settle();
    caches.forget('@a');
    await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
    await caches.flush();
    expect(store.get('scan:@a')).toEqual(cacheOf(7, 8));
  });
});
