// Localization: the two text tables, the active language and the compact count format.
//
// Components read texts through `useLang()` (or call `t` after calling it), so
// they re-render when the language switches; plain functions may call `t`.
export { t, setLang, getLang, useLang, onLangChange, LanguageProvider, loadLanguage, suggestedLanguage } from './lang';
export type { LangContextValue, LanguageStore } from './lang';
export { formatCount } from './format';
export { LANGUAGES, isLang, translate, type Lang, type TextParams } from './translate';
export type { TextKey } from './en';
