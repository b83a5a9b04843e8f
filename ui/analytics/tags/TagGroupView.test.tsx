import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRecord } from '../../foundation/types';
import { readPostCache, type CacheStore } from '../data/cache';
import type { PostCache } from '../data/types';
import { makePost } from '../testing/posts';
import { getGroupAxisLabels } from './groupSeries';
import { TagGroupView } from './TagGroupView';

const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();
const channel = (handle: string, name: string, tags: string[]): ChannelRecord => ({ handle, name, subs: 0, delta: '+0', unread: 0, tags });
const cache = (...posts: ReturnType<typeof makePost>[]): PostCache => ({ posts, stats: null, timestamp: Date.now() });

const channels = [
  channel('@alpha', 'Alpha', ['tech']),
  channel('@beta', 'Beta', ['Tech', 'news']),
  channel('@gamma', 'Gamma', ['tech']),
  channel('@delta', 'Delta', ['news']),
];

let store: CacheStore = { get: async () => undefined, set: async () => undefined, delete: async () => undefined };
const readCache = (handle: string) => readPostCache(store, handle);

/** Installs a store whose reads answer from `values` (a function value answers lazily). */
function installStore(values: Record<string, unknown>) {
  const get = vi.fn(async (key: string) => {
    const v = values[key];
    return typeof v === 'function' ? v() : v;
  });
  store = { ...store, get };
  return get;
}

const chips = (c: Element) =>
  [...c.querySelectorAll('[data-handle]')].map((b) => [b.getAttribute('data-handle'), b.getAttribute('data-has-data'), b.getAttribute('title'), b.textContent]);

afterEach(() => {
  cleanup();
});

describe('TagGroupView', () => {
  it('sums two caches into one chart and marks the unopened member grey', async () => {
    const get = installStore({
      'scan:@alpha': cache(makePost(2, { fullDate: ago(1), views: 12000 }), makePost(1, { fullDate: ago(40), views: 5 })),
      'scan:@beta': cache(makePost(9, { fullDate: ago(1), views: 3000 })),
      'scan:@gamma': undefined,
    });
    const onSelect = vi.fn();
    const { container } = render(<TagGroupView channels={channels} tag="tech" onSelectChannel={onSelect} onClose={() => {}} readCache={readCache} />);
    expect(container.textContent).toContain('Loading group caches…');
    await waitFor(() => expect(container.querySelector('svg')).not.toBeNull());

    expect(get.mock.calls.map((c) => c[0]).sort()).toEqual(['scan:@alpha', 'scan:@beta', 'scan:@gamma']);
    expect(container.textContent).toContain('#tech');
    expect(container.textContent).toContain('3 channels · 15.0k views in window');
    expect(chips(container)).toEqual([
      ['@alpha', 'true', 'Open @alpha', 'Alpha'],
      ['@beta', 'true', 'Open @beta', 'Beta'],
      ['@gamma', 'false', 'Open @gamma to populate its cache', 'Gamma· no cache'],
    ]);
    const svg = container.querySelector('svg')!;
    expect(svg.querySelectorAll('rect')).toHaveLength(30);
    // One day holds 15,000 views: the top grid line reads 15.0k.
    const texts = [...svg.querySelectorAll('text')].map((t) => t.textContent);
    const labels = getGroupAxisLabels(30, Date.now());
    expect(texts).toEqual(expect.arrayContaining(['15.0k', 'VIEWS', labels.start, labels.middle, labels.end]));
    expect(container.textContent).toContain('Daily post views · sum across group · last 30d');

    fireEvent.click(container.querySelector('[data-handle="@gamma"]')!);
    expect(onSelect).toHaveBeenCalledWith('@gamma');
  });

  it('switches the window with its range selector', async () => {
    installStore({ 'scan:@delta': cache(makePost(1, { fullDate: ago(100), views: 50 })), 'scan:@beta': undefined });
    const { container, getByText } = render(<TagGroupView channels={channels} tag="news" onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    await waitFor(() => expect(container.textContent).toContain('No posts in the selected window. Try a wider range.'));
    expect(container.textContent).toContain('2 channels');
    expect(container.textContent).not.toContain('views in window');
    fireEvent.click(getByText('180D'));
    expect(container.querySelectorAll('svg rect')).toHaveLength(180);
    expect(container.textContent).toContain('2 channels · 50 views in window');
    expect(container.textContent).toContain('last 180d');
  });

  it.each([
    ['no member has a cache', 'tech', {}, '3 channels', 'No cached posts for this group yet — open each channel to populate, then come back.'],
    ['no channel carries the tag', 'sport', {}, '0 channels', 'No cached posts for this group yet — open each channel to populate, then come back.'],
    ['one member', 'solo', {}, '1 channel', 'No cached posts for this group yet'],
  ])('when %s shows its placeholder', async (_, tag, values, countLine, placeholder) => {
    installStore(values);
    const list = [...channels, channel('@solo', 'Solo', ['solo'])];
    const { container } = render(<TagGroupView channels={list} tag={tag} onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    await waitFor(() => expect(container.textContent).toContain(placeholder));
    expect(container.textContent).toMatch(new RegExp(`${countLine}(?!s)`));
    if (tag === 'sport') expect(container.textContent).toContain('No channels match this tag.');
  });

  it('drops the answers of a member list that changed meanwhile', async () => {
    let release!: () => void;
    const slow = new Promise<PostCache>((resolve) => (release = () => resolve(cache(makePost(1, { fullDate: ago(1), views: 777 })))));
    installStore({ 'scan:@alpha': () => slow, 'scan:@delta': cache(makePost(2, { fullDate: ago(1), views: 42 })) });
    const { container, rerender } = render(<TagGroupView channels={channels.slice(0, 1)} tag="tech" onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    rerender(<TagGroupView channels={channels} tag="news" onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    await waitFor(() => expect(container.textContent).toContain('42 views in window'));
    release();
    await slow;
    await new Promise((r) => setTimeout(r, 0));
    expect(container.textContent).toContain('#news');
    expect(container.textContent).not.toContain('777');
    expect(container.textContent).toContain('42 views in window');
  });

  it('stops loading when the last member loses the tag', async () => {
    installStore({ 'scan:@delta': cache(makePost(2, { fullDate: ago(1), views: 42 })) });
    const { container, rerender } = render(<TagGroupView channels={[channels[3]]} tag="news" onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    await waitFor(() => expect(container.textContent).toContain('42 views in window'));
    rerender(<TagGroupView channels={[{ ...channels[3], tags: [] }]} tag="news" onSelectChannel={() => {}} onClose={() => {}} readCache={readCache} />);
    expect(container.textContent).toContain('0 channels');
    expect(container.textContent).toContain('No channels match this tag.');
    expect(container.textContent).toContain('No cached posts for this group yet');
  });

  it('treats a failed read as no cache and closes from its button', async () => {
    store = { ...store, get: vi.fn(async () => Promise.reject(new Error('db locked'))) };
    const onClose = vi.fn();
    const { container, getByText } = render(<TagGroupView channels={channels} tag="news" onSelectChannel={() => {}} onClose={onClose} readCache={readCache} />);
    await waitFor(() => expect(container.textContent).toContain('No cached posts for this group yet'));
    fireEvent.click(getByText('Close group'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(getByText('Close group').getAttribute('title')).toBe('Back to channel dashboard');
  });
});
