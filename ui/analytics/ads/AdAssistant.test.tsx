import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRecord } from '../../foundation/types';
import { AdAssistant } from './AdAssistant';
import { makePost } from '../testing/posts';

const channel: ChannelRecord = { handle: '@news', name: 'News Daily', subs: 1200, delta: '+0', unread: 0 };

// Views order, as the dashboard hands them over; by forwards the order is 3, 1, 2.
const posts = [
  makePost(1, { views: 1000, forwards: 20, reactions: 30, fullDate: '2026-03-03T10:00:00Z', text: 'Most viewed' }),
  makePost(2, { views: 800, forwards: 2, reactions: 1, fullDate: '2026-03-01T10:00:00Z', text: '' }),
  makePost(3, { views: 400, forwards: 40, reactions: 20, fullDate: '2026-03-02T10:00:00Z', text: 'Most shared' }),
];

const rowIds = (c: Element) => [...c.querySelectorAll('[data-raw-id]')].map((r) => Number(r.getAttribute('data-raw-id')));
const detailId = (c: Element) => Number(c.querySelector('[data-detail-raw-id]')?.getAttribute('data-detail-raw-id'));
const button = (c: Element, label: string) => [...c.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!;

afterEach(() => {
  cleanup();
});

describe('AdAssistant', () => {
  it('ranks by ad-score, selects the first row and keeps the selection through every sort', () => {
    const { container } = render(<AdAssistant channel={channel} range="30d" posts={posts} onClose={() => {}} />);
    // Scores: post 3 = 80, post 1 = 56, post 2 = 22.
    expect(rowIds(container)).toEqual([3, 1, 2]);
    expect(detailId(container)).toBe(3);

    fireEvent.click(container.querySelector('[data-raw-id="2"]')!);
    expect(detailId(container)).toBe(2);
    for (const [label, order] of [
      ['Views', [1, 2, 3]],
      ['Forwards', [3, 1, 2]],
      ['SR', [3, 1, 2]],
      ['Ad-score', [3, 1, 2]],
    ] as const) {
      fireEvent.click(button(container, label));
      expect(rowIds(container)).toEqual(order);
      expect(detailId(container)).toBe(2);
      expect(container.querySelector('[data-raw-id="2"]')!.getAttribute('aria-pressed')).toBe('true');
    }
  });

  it('falls back to the first row when the selected post leaves the list', () => {
    const { container, rerender } = render(<AdAssistant channel={channel} range="30d" posts={posts} onClose={() => {}} />);
    fireEvent.click(container.querySelector('[data-raw-id="2"]')!);
    rerender(<AdAssistant channel={channel} range="7d" posts={[posts[0], posts[2]]} onClose={() => {}} />);
    expect(detailId(container)).toBe(3);
    rerender(<AdAssistant channel={channel} range="30d" posts={posts} onClose={() => {}} />);
    expect(detailId(container)).toBe(3);
  });

  it('shows the header figures, the verdict, the tags, the breakdown and the explanation', () => {
    const { container } = render(<AdAssistant channel={channel} range="30d" posts={posts} onClose={() => {}} />);
    const text = container.textContent!;
    expect(text).toContain('News Daily · 3 posts · 30d');
    expect(text).toContain('avg reach 733');
    expect(text).toContain(`avg SR ${((2 + 0.25 + 10) / 3).toFixed(2)}%`);
    const channels = [...container.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Channels'))!;
    expect([channels.disabled, channels.title, channels.textContent]).toEqual([true, 'soon', 'Channels soon']);
    // Post 3: the best SR (10%) and ER (5%), 400 of 1000 views, half-way through the span.
    const detail = container.querySelector('[data-detail-raw-id]')!;
    expect(detail.textContent).toContain('@news · Mar 5');
    expect([...detail.querySelectorAll('[data-component]')].map((r) => r.textContent?.replace(/\s+/g, ' ').trim())).toEqual([
      'Virality (SR)100 · 45%',
      'Reach40 · 25%',
      'Reactions100 · 20%',
      'Freshness50 · 10%',
    ]);
    expect(detail.textContent).toContain('80/ 100 · ad-score');
    expect(detail.querySelector('[data-verdict]')!.textContent).toBe('EXCELLENT CREATIVE');
    expect(detail.textContent).toContain('EXCELLENT CREATIVEVIRALLOVED');
    expect(detail.textContent).toContain(
      'High virality — SR 10.00%, 40 forwards (the audience repeats it = PMF); strong reaction rate — the audience loves it.',
    );
    const rowVerdicts = [...container.querySelectorAll('[data-raw-id] [data-verdict]')].map((b) => b.getAttribute('data-verdict'));
    expect(rowVerdicts).toEqual(['excellent', 'medium', 'weak']);
  });

  it('opens the public link of the selected post in the browser', () => {
    const openExternal = vi.fn(async () => null);
    const { container } = render(<AdAssistant channel={channel} range="30d" posts={posts} onClose={() => {}} openExternal={openExternal} />);
    fireEvent.click(container.querySelector('[data-raw-id="3"]')!);
    fireEvent.click(button(container, 'Open in Telegram ↗'));
    expect(openExternal).toHaveBeenCalledWith('https://t.me/news/3');
  });

  it('shows only the header and the empty text without posts, and closes from the back button', () => {
    const onClose = vi.fn();
    const { container } = render(<AdAssistant channel={channel} range="24h" posts={[]} onClose={onClose} />);
    expect(container.textContent).toContain('0 posts · 24h');
    expect(container.textContent).toContain('No posts in the selected range.');
    expect(rowIds(container)).toEqual([]);
    fireEvent.click(button(container, '←'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
