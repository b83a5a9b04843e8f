// Five one-character boxes for the confirmation code.
import { useEffect, useRef } from 'preact/hooks';
import { color, font, white } from '../theme';

export const CODE_LENGTH = 5;

export interface CodeBoxesProps {
  /** One text per box. */
  value: string[];
  onChange: (value: string[]) => void;
  /** Enter in a box. */
  onSubmit?: () => void;
}

/** The boxes after a paste, with the box to focus; null when the paste should proceed as typing. */
export function pastedCode(text: string): { value: string[]; focus: number } | null {
  const digits = text.replace(/\D/g, '').slice(0, CODE_LENGTH);
  if (digits.length < 2) return null;
  return {
    value: Array.from({ length: CODE_LENGTH }, (_, i) => digits[i] ?? ''),
    focus: Math.min(digits.length, CODE_LENGTH - 1),
  };
}

export function CodeBoxes({ value, onChange, onSubmit }: CodeBoxesProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  useEffect(() => {
    boxes.current[0]?.focus();
  }, []);

  const onInput = (i: number, el: HTMLInputElement) => {
    const ch = el.value.slice(0, 1);
    el.value = ch;
    const next = [...value];
    next[i] = ch;
    onChange(next);
    if (ch && i < CODE_LENGTH - 1) boxes.current[i + 1]?.focus();
  };

  const onPaste = (e: ClipboardEvent) => {
    const pasted = pastedCode(e.clipboardData?.getData('text') ?? '');
    if (!pasted) return;
    e.preventDefault();
    onChange(pasted.value);
    boxes.current[pasted.focus]?.focus();
  };

  return (
    <div role="group" aria-label="Login code" style={{ display: 'flex', gap: 10 }}>
      {Array.from({ length: CODE_LENGTH }, (_, i) => {
        const filled = !!value[i];
        return (
          <input
            key={i}
            ref={(el) => {
              boxes.current[i] = el;
            }}
            data-testid={`code-box-${i}`}
            aria-label={`Digit ${i + 1} of ${CODE_LENGTH}`}
            class="korvane-input"
            inputMode="numeric"
            autoComplete="one-time-code"
            value={value[i] ?? ''}
            onInput={(e) => onInput(i, e.currentTarget as HTMLInputElement)}
            onPaste={onPaste}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onSubmit?.();
            }}
            style={{
              width: 56,
              height: 64,
              boxSizing: 'border-box',
              textAlign: 'center',
              borderRadius: 8,
              background: white(0.04),
              border: `1px solid ${filled ? color.accent : white(0.12)}`,
              color: filled ? color.accentLight : white(1),
              font: `28px ${font.mono}`,
            }}
          />
        );
      })}
    </div>
  );
}
