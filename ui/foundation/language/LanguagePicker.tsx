// First-run language choice. Its texts are the same in both languages.
import { useRef, useState } from 'preact/hooks';
import { useFocusOnMount } from '../focus';
import { bg, color, font, tint, white } from '../theme';
import { suggestedLanguage, useLang } from '../../i18n';
import type { Lang } from '../../i18n';

const CARDS: Array<{ code: Lang; label: string; name: string }> = [
  { code: 'en', label: 'EN', name: 'English' },
  { code: 'ru', label: 'RU', name: 'Русский' },
];

export interface LanguagePickerProps {
  /** Called with the chosen code after it became active and its write was sent. */
  onPick: (lang: Lang) => void;
  /** The card marked "Suggested"; by default from the web view's preferred language. */
  suggested?: Lang;
}

export function LanguagePicker({ onPick, suggested = suggestedLanguage() }: LanguagePickerProps) {
  const { setLang } = useLang();
  const heading = useRef<HTMLHeadingElement>(null);
  useFocusOnMount(heading);
  return (
    <main
      style={{
        position: 'fixed',
        inset: 0,
        background: bg.window,
        color: white(1),
        fontFamily: font.ui,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div data-korvane-drag-region="true" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 28 }} />
      <div style={{ fontFamily: font.mono, fontSize: 11, letterSpacing: 1.4, textTransform: 'uppercase', color: white(0.4) }}>
        Korvane
      </div>
      <h1 ref={heading} tabIndex={-1} style={{ fontSize: 22, fontWeight: 600, margin: '10px 0 28px' }}>Choose language · Выберите язык</h1>
      <div style={{ display: 'flex', gap: 18 }}>
        {CARDS.map((card) => (
          <LanguageCard
            key={card.code}
            {...card}
            suggested={card.code === suggested}
            onChoose={() => {
              setLang(card.code);
              onPick(card.code);
            }}
          />
        ))}
      </div>
      <p style={{ fontSize: 12, color: white(0.45), maxWidth: 420, textAlign: 'center', marginTop: 24 }}>
        You can change this later in the sidebar · Можно поменять позже в боковой панели
      </p>
    </main>
  );
}

interface LanguageCardProps {
  code: Lang;
  label: string;
  name: string;
  suggested: boolean;
  onChoose: () => void;
}

function LanguageCard({ code, label, name, suggested, onChoose }: LanguageCardProps) {
  const [pressed, setPressed] = useState(false);
  return (
    <button
      type="button"
      data-lang={code}
      onClick={onChoose}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onPointerLeave={() => setPressed(false)}
      style={{
        position: 'relative',
        width: 200,
        height: 140,
        borderRadius: 10,
        padding: 16,
        boxSizing: 'border-box',
        display: 'flex',
        flexDirection: 'column',
        justifyContent: 'space-between',
        alignItems: 'flex-start',
        textAlign: 'left',
        cursor: 'pointer',
        color: white(1),
        background: suggested ? tint(color.accent, 0.05) : white(0.03),
        border: `1px solid ${suggested ? tint(color.accent, 0.45) : white(0.1)}`,
        transform: pressed ? 'scale(0.985)' : 'none',
        transition: 'transform 80ms ease, border-color 120ms ease',
        fontFamily: font.ui,
      }}
    >
      <span style={{ fontFamily: font.mono, fontSize: 10, letterSpacing: 1, color: white(0.5) }}>{label}</span>
      {suggested && (
        <span
          style={{
            position: 'absolute',
            top: 12,
            right: 12,
            fontFamily: font.mono,
            fontSize: 9,
            letterSpacing: 0.6,
            padding: '2px 6px',
            borderRadius: 3,
            color: color.accentLight,
            background: tint(color.accent, 0.14),
          }}
        >
          Suggested
        </span>
      )}
      <span style={{ fontSize: 22, fontWeight: 600 }}>{name}</span>
    </button>
  );
}
