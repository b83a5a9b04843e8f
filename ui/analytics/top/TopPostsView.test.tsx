import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRecord } from '../../foundation/types';
import { makePost } from '../testing/posts';
import { TopPostsView } from './TopPostsView';

const channel: ChannelRecord = { handle: '@news', name: 'News Daily', subs: 1200, delta: '+0', unread: 0 };

// Views order as handed over; posts 2 and 3 share 5 forwards.
const posts = [
  makePost(1, { views: 90000, forwards: 0, text: 'Viral but never shared' }),
  makePost(2, { views: 5000, forwards: 5, text: '' }),
  makePost(3, { views: 4000, forwards: 5, text: 'x'.repeat(130) }),
  makePost(4, { views: 100, forwards: 80, text: 'Shared a lot' }),
];

const rowIds = (c: Element) => [...c.querySelectorAll('[data-raw-id]')].map((r) => Number(r.getAttribute('data-raw-id')));
const detailId = (c: Element) => Number(c.querySelector('[data-post-detail]')?.getAttribute('data-post-detail'));
const button = (c: Element, label: string) => [...c.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!;

afterEach(cleanup);

describe('TopPostsView', () => {
  const view = (list = posts, onClose = () => {}) => (
    <TopPostsView channel={channel} range="30d" posts={list} canViewStats={false} onClose={onClose} />
  );

  it('re-ranks by reposts with ties in views order and keeps the selected post in the detail', () => {
    const { container } = render(view());
    expect(rowIds(container)).toEqual([1, 2, 3, 4]);
    expect(detailId(container)).toBe(1);

    fireEvent.click(container.querySelector('[data-raw-id="3"]')!);
    expect(detailId(container)).toBe(3);
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    fireEvent.click(button(container, 'By reposts'));
    // The re-sort brings the selected row into view.
    expect(scrolled.mock.contexts.at(-1)).toBe(container.querySelector('[data-raw-id="3"]'));
    expect(rowIds(container)).toEqual([4, 2, 3, 1]);
    expect(container.querySelector('[data-raw-id="3"]')!.textContent).toMatch(/^#3/);
    expect(detailId(container)).toBe(3);
    expect(container.querySelector('[data-raw-id="3"] [data-figure="forwards"]')!.getAttribute('style')).toContain('#bef264');
    expect(container.querySelector('[data-raw-id="3"] [data-figure="views"]')!.getAttribute('style')).not.toContain('#bef264');

    fireEvent.click(button(container, 'By views'));
    expect(rowIds(container)).toEqual([1, 2, 3, 4]);
    expect(detailId(container)).toBe(3);
  });

  it('shows "—" for an empty text and cuts long ones to 120 characters', () => {
    const { container } = render(view());
    expect(container.querySelector('[data-raw-id="2"]')!.textContent).toContain('#2—1d ago');
    expect(container.querySelector('[data-raw-id="3"]')!.textContent).toContain(`#3${'x'.repeat(120)}1d ago`);
    expect(container.textContent).toContain('News Daily · 4 posts · 30d');
  });

  it('ranks the detail against the whole list by views', () => {
    const { container } = render(view());
    fireEvent.click(button(container, 'By reposts'));
    fireEvent.click(container.querySelector('[data-raw-id="4"]')!);
    expect(container.querySelector('[data-benchmark]')!.textContent).toContain('top 100% by views across the last 4 loaded posts');
  });

  it('selects the first post again when the selected one leaves the range', () => {
    const { container, rerender } = render(view());
    fireEvent.click(container.querySelector('[data-raw-id="4"]')!);
    rerender(view(posts.slice(0, 3)));
    expect(detailId(container)).toBe(1);
  });

  it('shows only the header and the empty text for an empty range; both back controls close', () => {
    const onClose = vi.fn();
    const { container } = render(view([], onClose));
    expect(container.textContent).toContain('0 posts · 30d');
    expect(container.textContent).toContain('No posts in the selected range.');
    expect(container.querySelector('[data-post-detail]')).toBeNull();
    fireEvent.click(button(container, '←'));
    fireEvent.click(button(container, 'Back to dashboard'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
