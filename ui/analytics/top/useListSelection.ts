// Selection of one post in a list that can be re-ranked or replaced under it.
import type { RefObject } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { firstChars } from '../shared/text';
import { keepSelection } from './rankPosts';

/**
 * The selected message id and its setter. The selection survives re-ordering;
 * when the list no longer holds it, the first post is selected.
 */
export function useListSelection(list: readonly { rawId: number }[]): [number | null, (rawId: number) => void] {
  const [selected, setSelected] = useState<number | null>(null);
  const shown = keepSelection(list, selected);
  // Adopt the fallback so that a post leaving and coming back does not win the selection back.
  useEffect(() => {
    if (shown !== selected) setSelected(shown);
  }, [shown, selected]);
  return [shown, setSelected];
}

/** The first 120 characters of a post text, or "—" for an empty one. */
export function getTextPreview(text: string | null | undefined): string {
  return text ? firstChars(text, 120) : '—';
}

/**
 * A ref for a scrolling list whose selected row (aria-pressed) is brought into
 * view whenever `order` changes, so a re-sort never hides the post on display.
 */
export function useSelectedRowInView(order: unknown): RefObject<HTMLDivElement> {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const row = list.current?.querySelector<HTMLElement>('[aria-pressed="true"][data-raw-id]');
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [order]);
  return list;
}
