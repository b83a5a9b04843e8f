// A row of a ranked post list (top posts, the ad assistant): a pressable
// grid, the chosen row marked by a lime edge and tint.
import type { ComponentChildren, Ref } from 'preact';
import { bg, color, font, tint, white } from '../../foundation/theme';

export interface RankedRowProps {
  /** The grid's columns (rank, …, figures). */
  columns: string;
  selected: boolean;
  onSelect: () => void;
  /** Attributes that name the row for journeys and tests (data-raw-id, …). */
  marks?: Record<string, string | number | undefined>;
  /** Room kept above a row brought into view, under a sticky bar. */
  scrollMarginTop?: number;
  children: ComponentChildren;
}

export function RankedRow({ columns, selected, onSelect, marks, scrollMarginTop, children }: RankedRowProps) {
  return (
    <button
      type="button"
      {...marks}
      aria-pressed={selected}
      onClick={() => onSelect()}
      style={{
        display: 'grid',
        gridTemplateColumns: columns,
        gap: 10,
        alignItems: 'center',
        width: '100%',
        padding: '12px 14px',
        scrollMarginTop,
        textAlign: 'left',
        cursor: 'pointer',
        border: 'none',
        borderBottom: `1px solid ${white(0.05)}`,
        borderLeft: `2px solid ${selected ? color.accent : 'transparent'}`,
        background: selected ? tint(color.accent, 0.08) : 'transparent',
        color: white(1),
        fontFamily: font.ui,
      }}
    >
      {children}
    </button>
  );
}

/** A post's text cut to two lines, as the ranked rows show it. */
export const CLAMP_TWO_LINES = {
  display: '-webkit-box',
  WebkitLineClamp: 2,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
  fontSize: 12.5,
  lineHeight: 1.4,
  color: white(0.88),
  overflowWrap: 'anywhere',
} as const;

export interface RankedPanesProps {
  /** Shown alone, centred, when there is nothing to rank. */
  emptyText?: string;
  /** Width of the list at the left, in px. */
  listWidth: number;
  listRef: Ref<HTMLDivElement>;
  /** The rows (and a sticky bar above them, if any). */
  list: ComponentChildren;
  /** The chosen row's detail at the right. */
  detail: ComponentChildren;
  /** The detail scrolls in its pane (on the page's ground) instead of laying out its own scrolling. */
  detailScrolls?: boolean;
}

/** A ranked list beside the chosen row's detail, or the empty text alone. */
export function RankedPanes({ emptyText, listWidth, listRef, list, detail, detailScrolls = false }: RankedPanesProps) {
  if (emptyText !== undefined) {
    return (
      <div style={{ flex: 1, display: 'flex', alignItems: 'center', justifyContent: 'center', fontFamily: font.mono, fontSize: 11, color: white(0.5) }}>{emptyText}</div>
    );
  }
  return (
    <div style={{ flex: 1, display: 'flex', minHeight: 0 }}>
      <div ref={listRef} style={{ width: listWidth, flexShrink: 0, overflowY: 'auto', background: bg.column, borderRight: `1px solid ${white(0.06)}` }}>
        {list}
      </div>
      <div style={detailScrolls ? { flex: 1, minWidth: 0, overflowY: 'auto', background: bg.window } : { flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>{detail}</div>
    </div>
  );
}
