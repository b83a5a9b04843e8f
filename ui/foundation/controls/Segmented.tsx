// A segmented control: a row of options of which one is chosen.
import type { ComponentChildren, JSX } from 'preact';
import { font, white } from '../theme';

/** One option: its value and what its segment shows. */
export interface Segment<T extends string> {
  value: T;
  label: ComponentChildren;
}

/**
 * range: the small monospace capitals of the dashboard's and the tag view's
 * time ranges, toggle buttons in a framed row; pills: rounded segments on a
 * faint ground, a radio group (Settings).
 */
export type SegmentedLook = 'range' | 'pills';

export interface SegmentedProps<T extends string> {
  options: readonly Segment<T>[];
  value: T;
  onChange: (value: T) => void;
  look?: SegmentedLook;
  /** Accessible name of the group. */
  label?: string;
  /** Each segment carries its value as `data-<dataKey>` (for journeys and tests). */
  dataKey?: string;
  /** Extra layout of the row itself (its place in the bar). */
  placement?: JSX.CSSProperties;
}

const FRAMES: Record<SegmentedLook, JSX.CSSProperties> = {
  range: { display: 'flex', border: `1px solid ${white(0.08)}`, borderRadius: 5, overflow: 'hidden' },
  pills: { display: 'flex', padding: 2, borderRadius: 7, background: white(0.05), border: `1px solid ${white(0.1)}` },
};

function segmentStyle(look: SegmentedLook, chosen: boolean): JSX.CSSProperties {
  if (look === 'range') {
    return {
      padding: '4px 9px',
      font: `10px ${font.mono}`,
      textTransform: 'uppercase',
      border: 'none',
      cursor: 'pointer',
      background: chosen ? white(0.08) : 'transparent',
      color: chosen ? white(1) : white(0.55),
    };
  }
  return {
    height: 24,
    padding: '0 12px',
    borderRadius: 5,
    border: 'none',
    font: `12px ${font.ui}`,
    cursor: 'pointer',
    background: chosen ? white(0.12) : 'none',
    color: chosen ? white(1) : white(0.6),
  };
}

const STEP: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/**
 * One chosen option among a few. Arrow keys choose the next or previous
 * option (wrapping round), Home and End the first and the last, and the
 * focus follows the choice.
 */
export function Segmented<T extends string>({ options, value, onChange, look = 'range', label, dataKey, placement }: SegmentedProps<T>) {
  const radio = look === 'pills';
  const onKeyDown = (e: KeyboardEvent) => {
    const at = options.findIndex((o) => o.value === value);
    let next: number;
    if (e.key in STEP) next = (Math.max(at, 0) + STEP[e.key] + options.length) % options.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = options.length - 1;
    else return;
    e.preventDefault();
    const row = e.currentTarget as HTMLElement;
    (row.children[next] as HTMLElement | undefined)?.focus();
    if (options[next].value !== value) onChange(options[next].value);
  };
  return (
    <div role={radio ? 'radiogroup' : 'group'} aria-label={label} onKeyDown={onKeyDown} style={{ ...FRAMES[look], ...placement }}>
      {options.map((o) => {
        const chosen = o.value === value;
        const data = dataKey ? { [`data-${dataKey}`]: o.value } : {};
        return (
          <button
            key={o.value}
            type="button"
            {...data}
            {...(radio ? { role: 'radio', 'aria-checked': chosen } : { 'aria-pressed': chosen })}
            onClick={() => onChange(o.value)}
            style={segmentStyle(look, chosen)}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
