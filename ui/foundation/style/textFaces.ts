// The faces the last dashboard drew, remembered on this machine so the next
// start can prepare them while it waits for Telegram.
//
// The first layout of a returning user's dashboard spends most of its time on
// first uses: WebKit asks the system's font matcher for every family, size and
// weight the page sets, loads the glyphs of each and looks for a fallback for
// characters the face lacks (emoji). Laid out a second time, the same
// dashboard takes 20–30 ms against 100–140 ms the first time (start to a
// cached dashboard). Laying out each remembered face with the characters it
// showed, while the session check is out, takes 55–90 ms of that wait and cut
// the dashboard's first layout to 30–60 ms, the feed showing about 100 ms
// sooner.
//
// Fonts belong to the machine, not to the account: the list is kept in the
// page's own storage.

import { pageStorage, readPageValue, writePageValue, type PageStorage } from './pageStorage';

/** A face as CSS `font` shorthand, with the characters it drew. */
export interface TextFace {
  font: string;
  text: string;
}

const KEY = 'korvane.textFaces';
/** Bounds that keep preparing well inside a session check (about 2.5 ms a face). */
const MAX_FACES = 32;
const MAX_CHARS = 160;

function faceOf(style: CSSStyleDeclaration): string {
  return `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
}

/**
 * The faces of the text under `root` with the characters each shows, most
 * used first, within the bounds above.
 */
export function collectTextFaces(root: Element): TextFace[] {
  const chars = new Map<string, Set<string>>();
  const counts = new Map<string, number>();
  const faces = new Map<Element, string>();
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const data = node.nodeValue ?? '';
    const parent = node.parentElement;
    if (!parent || data.trim() === '') continue;
    let face = faces.get(parent);
    if (face === undefined) {
      face = faceOf(getComputedStyle(parent));
      faces.set(parent, face);
    }
    let seen = chars.get(face);
    if (!seen) chars.set(face, (seen = new Set()));
    counts.set(face, (counts.get(face) ?? 0) + 1);
    for (const ch of data) {
      if (seen.size >= MAX_CHARS) break;
      if (ch.trim() !== '') seen.add(ch);
    }
  }
  return [...chars.entries()]
    .sort((a, b) => (counts.get(b[0]) ?? 0) - (counts.get(a[0]) ?? 0))
    .slice(0, MAX_FACES)
    // In code point order: what is kept is which characters a face drew, not in what order.
    .map(([font, seen]) => ({ font, text: [...seen].sort().join('') }));
}

/** Remembers the faces of the text under `root` for the next start. */
export function rememberTextFaces(root: Element, storage: PageStorage | null = pageStorage()): void {
  if (storage) writePageValue(KEY, collectTextFaces(root), storage);
}

/** The remembered faces; none when nothing usable is stored. */
export function rememberedTextFaces(storage: PageStorage | null = pageStorage()): TextFace[] {
  const list = readPageValue(KEY, storage);
  if (!Array.isArray(list)) return [];
  return list
    .filter((f): f is TextFace => !!f && typeof f.font === 'string' && typeof f.text === 'string' && f.font !== '' && f.text !== '')
    .slice(0, MAX_FACES)
    .map((f) => ({ font: f.font, text: [...f.text].slice(0, MAX_CHARS).join('') }));
}

/**
 * Lays out each remembered face with its characters once, out of sight, so the
 * font matches and glyphs the next layout needs are made already. Returns how
 * many faces it prepared.
 */
export function prepareTextFaces(doc: Document = document, faces: TextFace[] = rememberedTextFaces()): number {
  if (faces.length === 0 || !doc.body) return 0;
  const box = doc.createElement('div');
  box.setAttribute('aria-hidden', 'true');
  box.style.cssText = 'position:fixed;left:-10000px;top:0;visibility:hidden;white-space:nowrap;pointer-events:none';
  let prepared = 0;
  for (const face of faces) {
    const line = doc.createElement('div');
    line.style.font = face.font;
    // A face WebKit cannot parse leaves `font` empty: nothing to prepare.
    if (line.style.font === '') continue;
    line.textContent = face.text;
    box.appendChild(line);
    prepared++;
  }
  doc.body.appendChild(box);
  void box.offsetWidth; // the layout is the point
  box.remove();
  return prepared;
}
