// Appearance: the interface language (applies at once) and the one theme.
// The tab itself stays in English, like the whole dialog.
import { useLang } from '../../i18n';
import { font, white } from '../theme';
import { SettingRow } from './parts';
import { APPEARANCE_TEXT } from './texts';

/** The two languages, each named in itself. */
const CHOICES = [
  { code: 'en', name: 'English' },
  { code: 'ru', name: 'Русский' },
] as const;

export function AppearanceTab() {
  const { lang, setLang } = useLang();
  return (
    <div>
      <SettingRow label={APPEARANCE_TEXT.language} description={APPEARANCE_TEXT.languageDescription}>
        <div role="radiogroup" aria-label={APPEARANCE_TEXT.language} style={{ display: 'flex', padding: 2, borderRadius: 7, background: white(0.05), border: `1px solid ${white(0.1)}` }}>
          {CHOICES.map(({ code, name }) => (
            <button
              key={code}
              type="button"
              role="radio"
              aria-checked={lang === code}
              data-lang={code}
              onClick={() => setLang(code)}
              style={{
                height: 24,
                padding: '0 12px',
                borderRadius: 5,
                border: 'none',
                font: `12px ${font.ui}`,
                cursor: 'pointer',
                background: lang === code ? white(0.12) : 'none',
                color: lang === code ? white(1) : white(0.6),
              }}
            >
              {name}
            </button>
          ))}
        </div>
      </SettingRow>
      <SettingRow label={APPEARANCE_TEXT.theme} description={APPEARANCE_TEXT.themeDescription}>
        <span style={{ font: `12px ${font.mono}`, color: white(0.7) }}>{APPEARANCE_TEXT.dark}</span>
      </SettingRow>
    </div>
  );
}
