// A drop-down choice among a few named values, the size of a Settings field.
import { font, white } from '../theme';

export interface SelectProps<T extends string> {
  options: readonly { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
  /** Accessible name of the choice. */
  label: string;
  /** Width in px. */
  width: number;
}

export function Select<T extends string>({ options, value, onChange, label, width }: SelectProps<T>) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.currentTarget.value as T)}
      style={{ width, height: 28, borderRadius: 6, border: `1px solid ${white(0.12)}`, background: 'transparent', color: white(0.85), font: `12px ${font.ui}`, padding: '0 6px' }}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
