// A segmented control: a row of options of which one is chosen.
import type { ComponentChildren, JSX } from 'preact';
import { color, font, tint, white } from '../theme';

/** One option: its value and what its segment shows. */
export interface Segment<T extends string> {
  value: T;
  label: ComponentChildren;
  /** Shown but not yet offered (its tooltip says why). */
  disabled?: boolean;
  title?: string;
}

/**
 * range: the small monospace capitals of the dashboard's and the tag view's
 * time ranges, toggle buttons in a framed row; pills: rounded segments on a
 * faint ground, a radio group (Settings); lime: the sort and mode switches of
 * the analytics screens, the current one lime, in a thin frame (or, as
 * limeBare, without one, beside a caption); chips: the feed's filters, each
 * framed on its own.
 */
export type SegmentedLook = 'range' | 'pills' | 'lime' | 'limeBare' | 'chips';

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
  lime: { display: 'flex', gap: 2, padding: 2, borderRadius: 6, border: `1px solid ${white(0.06)}` },
  limeBare: { display: 'flex', gap: 4 },
  chips: { display: 'flex', gap: 4 },
};

function segmentStyle(look: SegmentedLook, chosen: boolean, disabled: boolean): JSX.CSSProperties {
  if (look === 'lime' || look === 'limeBare') {
    return {
      padding: '4px 10px',
      borderRadius: 5,
      border: 'none',
      cursor: disabled ? 'default' : 'pointer',
      fontFamily: font.ui,
      fontSize: 11.5,
      fontWeight: 500,
      background: chosen ? tint(color.accent, 0.12) : 'transparent',
      color: chosen ? color.accentLight : disabled ? white(0.3) : white(0.55),
    };
  }
  if (look === 'chips') {
    return {
      font: `10px ${font.mono}`,
      padding: '2px 8px',
      borderRadius: 4,
      cursor: 'pointer',
      background: chosen ? white(0.07) : 'transparent',
      border: `1px solid ${chosen ? white(0.1) : white(0.06)}`,
      color: chosen ? white(0.9) : white(0.5),
    };
  }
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

// A radio group also answers the up and down arrows, as radio buttons do; a
// row of toggles leaves them to scroll the page.
const STEP: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1 };
const RADIO_STEP: Record<string, number> = { ...STEP, ArrowDown: 1, ArrowUp: -1 };

/**
 * One chosen option among a few. The left and right arrow keys choose the
 * previous or next option that is offered (wrapping round), Home and End the first and the
 * last, and the focus follows the choice. A click on the current option
 * chooses it again (a feed's filter then starts its list over).
 */
export function Segmented<T extends string>({ options, value, onChange, look = 'range', label, dataKey, placement }: SegmentedProps<T>) {
  const radio = look === 'pills';
  const onKeyDown = (e: KeyboardEvent) => {
    const offered = options.filter((o) => !o.disabled);
    if (offered.length === 0) return;
    const at = offered.findIndex((o) => o.value === value);
    let next: number;
    const steps = radio ? RADIO_STEP : STEP;
    if (e.key in steps) next = (Math.max(at, 0) + steps[e.key] + offered.length) % offered.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = offered.length - 1;
    else return;
    e.preventDefault();
    const row = e.currentTarget as HTMLElement;
    (row.children[options.indexOf(offered[next])] as HTMLElement | undefined)?.focus();
    if (offered[next].value !== value) onChange(offered[next].value);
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
            disabled={o.disabled}
            title={o.title}
            {...data}
            {...(radio ? { role: 'radio', 'aria-checked': chosen } : { 'aria-pressed': chosen })}
            onClick={() => onChange(o.value)}
            style={segmentStyle(look, chosen, o.disabled ?? false)}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
