import { describe, expect, it, vi } from 'vitest';
import { makePost } from '../testing/posts';
import { buildCsv, getExportFileName, selectExportPosts } from './csv';
import { exportPosts } from './exportPosts';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 2, 5, 23, 30); // 5 March 2026, 23:30 UTC
const iso = (ms: number) => new Date(ms).toISOString();
const HEADER = '"id","published_at","text","views","reactions","forwards","er_pct","sr_pct","has_media","url"';

describe('CSV text', () => {
  it('quotes every field, doubles quotes, keeps line breaks and ends each line with LF', () => {
    const csv = buildCsv(
      [
        makePost(42, { fullDate: '2026-03-01T10:00:00Z', text: 'say "hi"\nsecond line', views: 1234, forwards: 17, reactions: 40, media: 'image' }),
        makePost(41, { views: 0, forwards: 3, reactions: 2, text: '' }),
      ],
      '@news',
    );
    expect(csv).toBe(
      `${HEADER}\n` +
        '"42","2026-03-01T10:00:00Z","say ""hi""\nsecond line","1234","40","17","3.2","1.38","true","https://t.me/news/42"\n' +
        '"41","","","0","2","3","0","0","false","https://t.me/news/41"\n',
    );
    expect(csv.charCodeAt(0)).toBe(0x22); // no byte-order mark
    expect(csv).not.toContain('\r');
  });

  it('writes missing counts as 0 and a missing link as an empty field', () => {
    const post = { ...makePost(Number.NaN), views: undefined, reactions: undefined, forwards: undefined, text: undefined } as never;
    expect(buildCsv([post], '@news').split('\n')[1]).toBe('"NaN","","","0","0","0","0","0","false",""');
    expect(buildCsv([makePost(1)], '').split('\n')[1]).toMatch(/,""$/);
  });

  it('is the header line alone for no posts', () => {
    expect(buildCsv([], '@news')).toBe(`${HEADER}\n`);
  });
});

describe('export selection', () => {
  const posts = [
    makePost(5, { fullDate: iso(NOW + DAY) }), // dated in the future
    makePost(4, { fullDate: iso(NOW - DAY) }),
    makePost(3, { fullDate: iso(NOW - DAY - 1) }),
    makePost(2, { fullDate: iso(NOW - 30 * DAY) }),
    makePost(1),
    makePost(0, { fullDate: iso(NOW - 100 * DAY) }),
  ];
  it.each([
    ['24h', [5, 4]],
    ['7d', [5, 4, 3]],
    ['30d', [5, 4, 3, 2]],
    ['weird', [5, 4, 3, 2]],
    ['90d', [5, 4, 3, 2]],
    ['all', [5, 4, 3, 2, 1, 0]],
  ])('%s keeps %o in held order', (range, ids) => {
    expect(selectExportPosts(posts, range, NOW).map((p) => p.rawId)).toEqual(ids);
  });
});

describe('export file name', () => {
  it.each([
    ['@news', '30d', Date.UTC(2026, 2, 5, 12), 'news-posts-30d-20260305.csv'],
    ['@tech_daily', 'all', Date.UTC(2026, 11, 31, 23, 59, 59), 'tech_daily-posts-all-20261231.csv'],
  ])('%s %s', (handle, range, now, name) => {
    expect(getExportFileName(handle, range, now)).toBe(name);
  });
});

describe('exportPosts', () => {
  const posts = [makePost(2, { fullDate: iso(NOW - 2 * DAY), views: 10 }), makePost(1, { fullDate: iso(NOW - 60 * DAY) })];
  const bridgeAnswering = (answer: () => Promise<unknown>) => ({ export: { csv: vi.fn(answer) } });

  it('hands the file name and the text of the range to the bridge', async () => {
    const bridge = bridgeAnswering(async () => ({ status: 'saved', path: '/tmp/x.csv' }));
    expect(await exportPosts({ handle: '@news', posts, range: '7d', now: NOW, bridge })).toBeNull();
    expect(bridge.export.csv).toHaveBeenCalledWith({
      suggestedName: 'news-posts-7d-20260305.csv',
      content: buildCsv([posts[0]], '@news'),
    });
  });

  it.each([
    ['no channel', { handle: '', posts }],
    ['no posts held', { handle: '@news', posts: [] }],
  ])('does nothing with %s', async (_, req) => {
    const bridge = bridgeAnswering(async () => ({ status: 'saved' }));
    expect(await exportPosts({ ...req, range: '30d', now: NOW, bridge })).toBeNull();
    expect(bridge.export.csv).not.toHaveBeenCalled();
  });

  it('refuses an empty range with a banner and writes nothing', async () => {
    const bridge = bridgeAnswering(async () => ({ status: 'saved' }));
    expect(await exportPosts({ handle: '@news', posts, range: '24h', now: NOW, bridge })).toEqual({
      type: 'exportFailed',
      message: 'No posts in the selected range to export.',
    });
    expect(bridge.export.csv).not.toHaveBeenCalled();
  });

  it.each([
    ['a cancelled dialog', async () => ({ status: 'cancelled' }), null],
    ['no answer at all', async () => undefined, null],
    ['a write error', async () => ({ status: 'error', message: 'Permission denied' }), 'Permission denied'],
    ['a write error without text', async () => ({ status: 'error' }), 'Could not write the CSV file.'],
    ['a rejected call', async () => Promise.reject(new Error('channel closed')), 'channel closed'],
    ['a rejection with plain text', async () => Promise.reject('invalid args'), 'invalid args'],
  ])('answers %s', async (_, answer, message) => {
    const banner = await exportPosts({ handle: '@news', posts, range: 'all', now: NOW, bridge: bridgeAnswering(answer) });
    expect(banner).toEqual(message === null ? null : { type: 'exportFailed', message });
  });

  it('says nothing outside the shell, where there is no bridge to write through', async () => {
    expect(await exportPosts({ handle: '@news', posts, range: 'all', now: NOW, bridge: undefined })).toBeNull();
  });
});
