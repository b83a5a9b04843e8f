// The first-run language choice.
export { LanguagePicker, type LanguagePickerProps } from './LanguagePicker';
