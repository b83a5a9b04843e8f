import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { mapPost } from '../data/mapPost';
import type { PostRecord } from '../data/types';
import { PostsFeed } from './PostsFeed';

// happy-dom has no layout, so the feed's observer is driven by hand: `nearEnd()`
// reports the loading row as within reach of the viewport.
class FakeObserver {
  static live = new Set<FakeObserver>();
  constructor(private cb: IntersectionObserverCallback, readonly options: IntersectionObserverInit) {}
  observe() { FakeObserver.live.add(this); }
  disconnect() { FakeObserver.live.delete(this); }
  fire(isIntersecting: boolean) { this.cb([{ isIntersecting } as IntersectionObserverEntry], this as unknown as IntersectionObserver); }
}

async function nearEnd() {
  await act(async () => {
    [...FakeObserver.live].forEach((o) => o.fire(true));
    await new Promise((r) => setTimeout(r, 0));
  });
}

const posts = (n: number, media = (_i: number) => false): PostRecord[] =>
  Array.from({ length: n }, (_, i) => ({ ...mapPost({ id: n - i, text: `post ${n - i}`, views: 10 }, false, 0), media: media(i) ? 'image' : null }));
const channel = { handle: '@news', name: 'News' };
const cards = (c: Element) => c.querySelectorAll('article[data-msg-id]');
const label = (c: Element) => c.querySelector('[data-feed-count]')!.textContent;

beforeEach(() => {
  FakeObserver.live.clear();
  vi.stubGlobal('IntersectionObserver', FakeObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('posts feed windowing', () => {
  it('grows 10 at a time as the loading row nears the viewport, then drops the row', async () => {
    const { container } = render(<PostsFeed posts={posts(25)} channel={channel} syncing={false} canViewStats={false} onOpenPost={() => {}} />);
    expect(cards(container)).toHaveLength(10);
    expect(label(container)).toBe('Posts feed · 10 / 25');
    expect([...FakeObserver.live][0].options).toMatchObject({ rootMargin: '800px 0px', threshold: 0 });
    await nearEnd();
    expect(cards(container)).toHaveLength(20);
    await nearEnd();
    expect(cards(container)).toHaveLength(25);
    expect(container.querySelector('[data-feed-loader]')).toBeNull();
    expect(FakeObserver.live.size).toBe(0);
  });

  it('a filter restarts the window and shows rendered / filtered of total', async () => {
    const { container } = render(<PostsFeed posts={posts(40, (i) => i % 14 === 0)} channel={channel} syncing={false} canViewStats={false} onOpenPost={() => {}} />);
    await nearEnd();
    fireEvent.click(container.querySelector('[data-filter="media"]')!);
    expect(label(container)).toBe('Posts feed · 3 / 3 of 40');
    fireEvent.click(container.querySelector('[data-filter="links"]')!);
    expect(container.textContent).toContain('No posts with links in the loaded range.');
  });

  it.each([
    [true, 'Loading posts...'],
    [false, 'No posts loaded'],
  ])('with nothing held and syncing=%s reads %s', (syncing, text) => {
    const { container } = render(<PostsFeed posts={[]} channel={channel} syncing={syncing} canViewStats={false} onOpenPost={() => {}} />);
    expect(container.textContent).toContain(text);
    expect(label(container)).toBe('Posts feed · 0');
  });
});

describe('posts feed statistics', () => {
  it('asks once per post, never more than 4 at a time, and draws a curve or an empty box', async () => {
    let inFlight = 0;
    let peak = 0;
    const asked: number[] = [];
    const getMessageStats = vi.fn((_h: string, id: number) => {
      asked.push(id);
      peak = Math.max(peak, ++inFlight);
      return new Promise((resolve, reject) =>
        setTimeout(() => {
          inFlight--;
          if (id % 5 === 0) reject(new Error('nope'));
          else resolve(id % 2 ? { available: true, points: [1, 5, id] } : { available: false });
        }, 1),
      );
    });
    const { container } = render(<PostsFeed posts={posts(50)} channel={channel} syncing={false} canViewStats getMessageStats={getMessageStats} onOpenPost={() => {}} />);
    for (let i = 0; i < 6; i++) {
      await nearEnd();
      await act(() => new Promise((r) => setTimeout(r, 20)));
    }
    expect(cards(container)).toHaveLength(50);
    expect(asked).toHaveLength(50);
    expect(new Set(asked).size).toBe(50);
    expect(peak).toBe(4);
    expect(getMessageStats.mock.calls[0][0]).toBe('@news');
    const curves = [...container.querySelectorAll('[data-view-curve]')].map((el) => el.getAttribute('data-view-curve'));
    expect(curves.filter((c) => c === 'drawn')).toHaveLength(20);
    expect(curves.filter((c) => c === 'empty')).toHaveLength(30);
  });

  it('without permission sends nothing and cards have four metric columns', async () => {
    const getMessageStats = vi.fn(async () => ({ available: true, points: [1, 2] }));
    const { container } = render(<PostsFeed posts={posts(12)} channel={channel} syncing={false} canViewStats={false} getMessageStats={getMessageStats} onOpenPost={() => {}} />);
    await nearEnd();
    expect(getMessageStats).not.toHaveBeenCalled();
    const grid = (container.querySelector('[data-metrics]') as HTMLElement).style.gridTemplateColumns;
    expect(grid.split(' ')).toHaveLength(4);
  });

  it('a card click opens its post', () => {
    const open = vi.fn();
    const list = posts(3);
    const { container } = render(<PostsFeed posts={list} channel={channel} syncing={false} canViewStats={false} onOpenPost={open} />);
    fireEvent.click(cards(container)[1]);
    expect(open).toHaveBeenCalledWith(list[1]);
  });
});
