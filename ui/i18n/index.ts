export { t, setLang, getLang, useLang, onLangChange, LanguageProvider, loadLanguage, suggestedLanguage } from './lang';
export type { LangContextValue } from './lang';
export { LanguagePicker, type LanguagePickerProps } from './LanguagePicker';
export { formatCount } from './format';
export { LANGUAGES, isLang, translate, type Lang, type TextParams } from './translate';
export type { TextKey } from './en';
