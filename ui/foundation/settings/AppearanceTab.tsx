// Appearance: the interface language (applies at once) and the one theme.
// The tab itself stays in English, like the whole dialog.
import { useLang } from '../../i18n';
import { font, white } from '../theme';
import { Segmented, SettingRow } from '../controls';
import { APPEARANCE_TEXT } from './texts';

/** The two languages, each named in itself. */
const CHOICES = [
  { value: 'en', label: 'English' },
  { value: 'ru', label: 'Русский' },
] as const;

export function AppearanceTab() {
  const { lang, setLang } = useLang();
  return (
    <div>
      <SettingRow label={APPEARANCE_TEXT.language} description={APPEARANCE_TEXT.languageDescription}>
        <Segmented look="pills" label={APPEARANCE_TEXT.language} dataKey="lang" options={CHOICES} value={lang} onChange={setLang} />
      </SettingRow>
      <SettingRow label={APPEARANCE_TEXT.theme} description={APPEARANCE_TEXT.themeDescription}>
        <span style={{ font: `12px ${font.mono}`, color: white(0.7) }}>{APPEARANCE_TEXT.dark}</span>
      </SettingRow>
    </div>
  );
}
