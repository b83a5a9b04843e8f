// Text lookup over the two tables: active language, then English, then the key itself.
import { en, type TextKey } from './en';
import { ru } from './ru';

/** Supported languages, in the picker's order. */
export const LANGUAGES = ['en', 'ru'] as const;

export type Lang = (typeof LANGUAGES)[number];

/** Values a placeholder can be filled with; each is turned into text with String(). */
export type TextParams = Record<string, unknown>;

export const tables: Record<Lang, Record<string, string>> = { en, ru };

/** Whether `code` names a supported language. */
export function isLang(code: unknown): code is Lang {
  return (LANGUAGES as readonly unknown[]).includes(code);
}

/** Replaces every "{name}" marker named in `params`; other markers stay as they are. */
export function fillPlaceholders(text: string, params?: TextParams): string {
  if (!params) return text;
  let out = text;
  for (const [name, value] of Object.entries(params)) {
    out = out.split(`{${name}}`).join(String(value));
  }
  return out;
}

/** The table's own text for `key`; names inherited from Object ("constructor", "__proto__") are not texts. */
function own(table: Record<string, string> | undefined, key: string): string | undefined {
  return table && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/** The text for `key` in `lang` with `params` filled in. */
export function translate(lang: Lang, key: TextKey | (string & {}), params?: TextParams): string {
  const text = own(tables[lang], key) ?? own(tables.en, key) ?? key;
  return fillPlaceholders(text, params);
}

/** The placeholder names a text uses, sorted and without repeats. */
export function placeholdersOf(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();
}
