// The active language: one value for the whole page, a context that re-renders
// every screen inside it when the value changes, and its start-up choice.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useState } from 'preact/hooks';
import type { TextKey } from './en';
import { isLang, translate, type Lang, type TextParams } from './translate';

/** Where the choice is kept: the page's store, handed down by the app root. */
export interface LanguageStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
}

let active: Lang = 'en';
const listeners = new Set<(lang: Lang) => void>();

/** The active language. */
export function getLang(): Lang {
  return active;
}

/** The text for `key` in the active language, with `params` filled in. */
export function t(key: TextKey | (string & {}), params?: TextParams): string {
  return translate(active, key, params);
}

function activate(lang: Lang): void {
  if (lang === active) return;
  active = lang;
  listeners.forEach((listener) => listener(lang));
}

/**
 * Switches this page to a supported language; other codes are ignored. The
 * switch is not kept: a user's choice goes through `useLang().setLang`, which
 * also stores it.
 */
export function setLang(code: string): void {
  if (isLang(code)) activate(code);
}

/** Switches like `setLang` and stores the choice; a failed write is ignored. */
function chooseLang(code: string, store: LanguageStore | undefined): void {
  if (!isLang(code)) return;
  activate(code);
  store?.set('language', code).catch(() => {});
}

/** Calls `listener` with each new active language; returns the unsubscribe function. */
export function onLangChange(listener: (lang: Lang) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * Reads the stored language at start-up: the stored code when supported, null
 * when nothing usable is stored (the picker is then shown), "en" when the read
 * fails. A supported code also becomes the active language.
 */
export async function loadLanguage(store: LanguageStore | undefined): Promise<Lang | null> {
  let stored: unknown;
  try {
    stored = await store?.get('language');
  } catch {
    activate('en');
    return 'en';
  }
  if (!isLang(stored)) return null;
  activate(stored);
  return stored;
}

/** "ru" when the web view prefers Russian, else "en". */
export function suggestedLanguage(tag: string | undefined = globalThis.navigator?.language): Lang {
  return (tag ?? '').toLowerCase().startsWith('ru') ? 'ru' : 'en';
}

/** What `useLang()` gives a component. */
export interface LangContextValue {
  lang: Lang;
  setLang: (code: string) => void;
  t: (key: TextKey | (string & {}), params?: TextParams) => string;
}

function contextValue(lang: Lang, store: LanguageStore | undefined): LangContextValue {
  return { lang, setLang: (code) => chooseLang(code, store), t: (key, params) => translate(lang, key, params) };
}

const LangContext = createContext<LangContextValue | null>(null);

function useActiveLang(): Lang {
  const [lang, setState] = useState(active);
  useEffect(() => {
    setState(active);
    return onLangChange(setState);
  }, []);
  return lang;
}

// The last `initial` a provider applied. A provider that is mounted again with
// the same value (a screen change) must not undo a switch made since.
let appliedInitial: Lang | undefined;

function applyInitial(initial: string | undefined): void {
  const lang = isLang(initial) ? initial : 'en';
  if (lang === appliedInitial) return;
  appliedInitial = lang;
  activate(lang);
}

/**
 * Provides the language to every screen below it, starting from `initial`
 * ("en" when unsupported). A later change of `initial` switches too; switches
 * made through `setLang` win over an unchanged `initial`. The context's
 * `setLang` keeps each choice in `store`.
 */
export function LanguageProvider({ initial, store, children }: { initial?: string; store?: LanguageStore; children?: ComponentChildren }) {
  // The initial value must be active before the first child renders.
  useState(() => applyInitial(initial));
  useEffect(() => applyInitial(initial), [initial]);
  const lang = useActiveLang();
  const value = useMemo(() => contextValue(lang, store), [lang, store]);
  return <LangContext.Provider value={value}>{children}</LangContext.Provider>;
}

/** The language context; outside a provider it follows the active language directly and keeps no choice. */
export function useLang(): LangContextValue {
  const provided = useContext(LangContext);
  const lang = useActiveLang();
  return useMemo(() => provided ?? contextValue(lang, undefined), [provided, lang]);
}
