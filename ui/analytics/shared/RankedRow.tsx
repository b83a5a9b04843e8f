// A row of a ranked post list (top posts, the ad assistant): a pressable
// grid, the chosen row marked by a lime edge and tint.
import type { ComponentChildren } from 'preact';
import { color, font, tint, white } from '../../foundation/theme';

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
