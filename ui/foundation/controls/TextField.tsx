// Text fields: plain and masked (secrets), in the sizes the screens use.
import type { InputHTMLAttributes, JSX, Ref } from 'preact';
import { bg, font, white } from '../theme';

/**
 * large: login steps (38 px, 14 px text); medium: dialogs and onboarding
 * (36 px); small: Settings rows (28 px on the dialog's ground); compact: the
 * sidebar's popovers (26 px).
 */
export type FieldSize = 'large' | 'medium' | 'small' | 'compact';

const SIZES: Record<FieldSize, { box: JSX.CSSProperties; fontSize: number }> = {
  large: { box: { height: 38, padding: '0 12px', borderRadius: 6, background: white(0.04), border: `1px solid ${white(0.12)}`, color: white(1) }, fontSize: 14 },
  medium: { box: { height: 36, padding: '0 12px', borderRadius: 6, background: white(0.04), border: `1px solid ${white(0.12)}`, color: white(1) }, fontSize: 14 },
  small: { box: { height: 28, padding: '0 8px', borderRadius: 6, background: bg.dialog, border: `1px solid ${white(0.12)}`, color: white(0.9) }, fontSize: 12 },
  compact: { box: { height: 26, padding: '0 8px', borderRadius: 5, background: white(0.04), border: `1px solid ${white(0.1)}`, color: white(1) }, fontSize: 12 },
};

export type TextFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'style' | 'class' | 'size' | 'width' | 'onInput' | 'ref'> & {
  value: string;
  /** The new text on every keystroke. */
  onInput: (value: string) => void;
  /** Cuts what was typed to what the field accepts; the field shows the result even when it equals the value before. */
  filter?: (text: string) => string;
  /** Enter in the field; its default (a form's submit) is kept unless this is given. */
  onEnter?: () => void;
  /** 'large' unless given. */
  size?: FieldSize;
  /** Width in px, or the whole line (the default except for 'small', 240 px). */
  width?: number | '100%';
  /** Text size in px where a screen sets its own. */
  fontSize?: number;
  /** Extra room above the field, in px. */
  marginTop?: number;
  testId?: string;
  inputRef?: Ref<HTMLInputElement>;
};

/** A one-line monospace text field. */
export function TextField({ value, onInput, filter, onEnter, size = 'large', width, fontSize, marginTop, testId, inputRef, onKeyDown, ...rest }: TextFieldProps) {
  const look = SIZES[size];
  return (
    <input
      class="korvane-input"
      data-testid={testId}
      spellcheck={false}
      autocomplete="off"
      type="text"
      {...rest}
      ref={inputRef}
      value={value}
      onInput={(e) => {
        const field = e.currentTarget as HTMLInputElement;
        if (filter) {
          const kept = filter(field.value);
          if (kept !== field.value) field.value = kept;
        }
        onInput(field.value);
      }}
      onKeyDown={(e) => {
        onKeyDown?.(e);
        if (e.key === 'Enter' && onEnter) {
          e.preventDefault();
          onEnter();
        }
      }}
      style={{
        ...(marginTop === undefined ? {} : { display: 'block', marginTop }),
        width: width ?? (size === 'small' ? 240 : '100%'),
        boxSizing: 'border-box',
        ...look.box,
        font: `${fontSize ?? look.fontSize}px ${font.mono}`,
      }}
    />
  );
}

/** A text field for a secret (password, key, token): its characters are never shown. */
export function MaskedField(props: Omit<TextFieldProps, 'type'>) {
  return <TextField {...props} type="password" />;
}
