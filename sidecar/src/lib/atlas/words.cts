// Words of post texts as they may name a topic: lower-case letters only
// (numbers, links, handles and a hashtag's "#" are not words), English and
// Russian stop words left out, and each word's stem, so that the forms of one
// word count together. The stop words and stemmers are packages of the field,
// loaded on first use: a map is not made at every start.

import type { Stemmer } from 'snowball-stemmers';

/** A word of a text: its stem and the form it was written in. */
export interface NameWord {
  stem: string;
  /** Lower-case, as written (ё kept). */
  surface: string;
  /** As written, when not at the start of a sentence (its capitals mean something there), else null. */
  cased: string | null;
}

interface Language {
  stemmer: Stemmer;
  stops: Set<string>;
  stopStems: Set<string>;
}

let languages: { en: Language; ru: Language } | null = null;
const stems = new Map<string, string>();

/** Lower case with ё as е: how stop words and stems are compared. */
function fold(word: string): string {
  return word.toLowerCase().replace(/ё/g, 'е');
}

function load(): { en: Language; ru: Language } {
  if (languages) return languages;
  const { newStemmer } = require('snowball-stemmers') as typeof import('snowball-stemmers');
  const lists = require('stopwords-iso') as typeof import('stopwords-iso');
  const language = (code: 'en' | 'ru', name: string): Language => {
    const stemmer = newStemmer(name);
    const stops = new Set(lists[code].map(fold));
    return { stemmer, stops, stopStems: new Set([...stops].map((w) => stemmer.stem(w))) };
  };
  languages = { en: language('en', 'english'), ru: language('ru', 'russian') };
  return languages;
}

const CYRILLIC = /\p{Script=Cyrillic}/u;
const LATIN = /\p{Script=Latin}/u;

/**
 * English degrees of comparison of a stop word are stop words too: the list
 * has "big" but not "biggest", "large" but not "largest".
 */
function degreeOfStop(word: string, stops: Set<string>): boolean {
  const suffix = word.endsWith('est') ? 3 : word.endsWith('er') ? 2 : 0;
  if (!suffix || word.length - suffix < 2) return false;
  const base = word.slice(0, -suffix);
  const bases = [base, `${base}e`];
  if (base.length > 2 && base.at(-1) === base.at(-2)) bases.push(base.slice(0, -1));
  if (base.endsWith('i')) bases.push(`${base.slice(0, -1)}y`);
  return bases.some((b) => stops.has(b));
}

/** The stem of a folded word, or null when it is a stop word of its language. */
function stemOf(folded: string): string | null {
  const known = stems.get(folded);
  if (known !== undefined) return known || null;
  const { en, ru } = load();
  const lang = CYRILLIC.test(folded) ? ru : LATIN.test(folded) ? en : null;
  let stem: string | null = folded;
  if (lang) {
    stem = lang.stemmer.stem(folded);
    if (lang.stops.has(folded) || lang.stopStems.has(stem) || (lang === en && degreeOfStop(folded, en.stops))) stem = null;
  }
  stems.set(folded, stem ?? '');
  return stem;
}

// Links (with a scheme, "www." or a domain and a path), handles and e-mail
// addresses go whole; a hashtag's "#" is punctuation like any other.
const NOT_WORDS = /(?:[a-z][a-z0-9+.-]*:\/\/|www\.)\S+|[\p{L}\p{N}_.-]+\.[a-z]{2,}\/\S*|[\p{L}\p{N}_.+-]*@[\p{L}\p{N}_.]+/giu;
const TOKEN = /[\p{L}\p{M}\p{N}]+/gu;
const SENTENCE_END = /[.!?:;…\n]/u;

/** The words of `text` that may name a topic, in order, at least three letters each. */
export function nameWords(text: string): NameWord[] {
  const out: NameWord[] = [];
  const clean = String(text || '')
    .normalize('NFKC')
    .replace(NOT_WORDS, ' ');
  let previousEnd = -1;
  for (const m of clean.matchAll(TOKEN)) {
    const word = m[0];
    const at = m.index ?? 0;
    const sentenceStart = previousEnd < 0 || SENTENCE_END.test(clean.slice(previousEnd, at));
    previousEnd = at + word.length;
    if (word.length < 3 || /\p{N}/u.test(word)) continue;
    const stem = stemOf(fold(word));
    if (stem) out.push({ stem, surface: word.toLowerCase(), cased: sentenceStart ? null : word });
  }
  return out;
}

/** Whether `word` is a stop word of English or Russian (its forms included). */
export function isStopWord(word: string): boolean {
  return stemOf(fold(word)) === null;
}
