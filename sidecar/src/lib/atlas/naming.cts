// Names of a map's topics: each cluster's most distinctive words, and names
// kept apart across the map, whether made of those words or given by the
// chat model.

import { nameWords } from './words.cjs';

/** A distinctive word of a cluster: its stem and the form to show. */
export interface RankedWord {
  stem: string;
  word: string;
}

/** A fallback name for a cluster without a usable word. */
function placeholder(c: number): string {
  return `Тема ${c + 1}`;
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The key of a form among counts: the most frequent wins, ties go to the first in code point order. */
function mostFrequent(counts: Map<string, number>): string | null {
  let best: string | null = null;
  let bestN = 0;
  for (const [form, n] of counts) if (n > bestN || (n === bestN && best !== null && form < best)) [best, bestN] = [form, n];
  return best;
}

/**
 * Each cluster's words, most distinctive first (class-based TF-IDF over
 * stems, each counted once a post: a stem's share of the cluster's words
 * against its frequency over all clusters), each shown in its most frequent
 * written form. A form written with capitals mostly where it does not start
 * a sentence keeps them ("Nvidia", "TSMC").
 */
export function rankedWords(texts: readonly string[], labels: ArrayLike<number>, k: number): RankedWord[][] {
  const perCluster = Array.from({ length: k }, () => new Map<string, number>());
  const overall = new Map<string, number>();
  const sizes = new Array<number>(k).fill(0);
  const forms = new Map<string, Map<string, number>>();
  const casings = new Map<string, Map<string, number>>();
  const count = <K,>(m: Map<K, number>, key: K): void => {
    m.set(key, (m.get(key) || 0) + 1);
  };
  texts.forEach((t, i) => {
    const c = labels[i];
    const seen = new Set<string>();
    for (const w of nameWords(t)) {
      if (!forms.has(w.stem)) forms.set(w.stem, new Map());
      count(forms.get(w.stem) as Map<string, number>, w.surface);
      if (!casings.has(w.surface)) casings.set(w.surface, new Map());
      count(casings.get(w.surface) as Map<string, number>, w.cased ?? '');
      if (seen.has(w.stem)) continue;
      seen.add(w.stem);
      count(perCluster[c], w.stem);
      count(overall, w.stem);
      sizes[c]++;
    }
  });
  const shownAs = new Map<string, string>();
  const show = (stem: string): string => {
    const surface = mostFrequent(forms.get(stem) as Map<string, number>) as string;
    const cased = casings.get(surface) as Map<string, number>;
    const written = mostFrequent(new Map([...cased].filter(([form]) => form !== '')));
    const total = [...cased.values()].reduce((a, b) => a + b, 0) - (cased.get('') || 0);
    return written && written !== surface && (cased.get(written) as number) * 2 > total ? written : surface;
  };
  const shown = (stem: string): string => {
    let word = shownAs.get(stem);
    if (word === undefined) shownAs.set(stem, (word = show(stem)));
    return word;
  };
  const average = sizes.reduce((a, b) => a + b, 0) / Math.max(1, k);
  return perCluster.map((m, c) =>
    [...m]
      .filter(([, n]) => n >= 2 || sizes[c] < 20)
      .map(([stem, n]): [string, number] => [stem, (n / Math.max(1, sizes[c])) * Math.log(1 + average / (overall.get(stem) as number))])
      .sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1))
      .map(([stem]) => ({ stem, word: shown(stem) })),
  );
}

/** The order clusters choose names in: the largest first, so it keeps the best one. */
function byClusterSize(labels: ArrayLike<number>, k: number): number[] {
  const sizes = new Array<number>(k).fill(0);
  for (let i = 0; i < labels.length; i++) sizes[labels[i]]++;
  return [...Array(k).keys()].sort((a, b) => sizes[b] - sizes[a] || a - b);
}

/** How two names compare: the same words in any order and case are the same name. */
function nameKey(words: readonly string[]): string {
  return words
    .map((w) => w.toLocaleLowerCase())
    .sort()
    .join('\u0000');
}

/** Pairs of indices into a list of n words in the order a name tries them: (0,1), (0,2), ..., (1,2), ... */
function* pairs(n: number): Generator<[number, number]> {
  for (let a = 0; a < n; a++) for (let b = a + 1; b < n; b++) yield [a, b];
}

/**
 * A name of two distinctive words per cluster ("Chips / TSMC"), distinct
 * across the map: a cluster whose best pair is taken swaps in its next words
 * until the name is free, then tries its words alone. "Тема N" only for a
 * cluster with no word left.
 */
export function distinctiveNames(texts: readonly string[], labels: ArrayLike<number>, k: number): string[] {
  const ranked = rankedWords(texts, labels, k);
  return pickNames(k, labels, function* (c) {
    const words = ranked[c].map((r) => r.word);
    for (const [a, b] of pairs(words.length)) yield [words[a], words[b]];
    for (const w of words) yield [w];
  }, (words) => capitalise(words.join(' / ')));
}

/**
 * Names given to the clusters (by the chat model) kept apart across the map:
 * a cluster whose name another, larger cluster already has gets one of its
 * own distinctive words added, the first that makes the name free.
 */
export function distinctNames(given: readonly string[], texts: readonly string[], labels: ArrayLike<number>): string[] {
  const k = given.length;
  let ranked: RankedWord[][] | null = null;
  return pickNames(k, labels, function* (c) {
    yield [given[c]];
    ranked = ranked ?? rankedWords(texts, labels, k);
    const base = given[c].toLocaleLowerCase();
    for (const r of ranked[c]) if (!base.includes(r.word.toLocaleLowerCase())) yield [given[c], r.word];
  }, (words) => words.join(' / '));
}

/**
 * Gives each cluster, largest first, the first of its candidate word lists
 * that no cluster has yet, shown by `show`; "Тема N" when none is free (with
 * a number added should a given name already read so).
 */
function pickNames(k: number, labels: ArrayLike<number>, candidates: (c: number) => Iterable<string[]>, show: (words: string[]) => string): string[] {
  const names = new Array<string>(k);
  const used = new Set<string>();
  for (const c of byClusterSize(labels, k)) {
    let name: string | null = null;
    for (const words of candidates(c)) {
      const key = nameKey(words);
      if (used.has(key)) continue;
      used.add(key);
      name = show(words);
      break;
    }
    if (name === null) {
      name = placeholder(c);
      for (let n = 2; used.has(nameKey([name])); n++) name = `${placeholder(c)} (${n})`;
      used.add(nameKey([name]));
    }
    names[c] = name;
  }
  return names;
}
