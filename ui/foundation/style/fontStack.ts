// Font stacks cut down to the family the system actually has.
//
// WebKit asks the system's font matcher for each family of a stack in turn,
// once for every size and weight the page uses, until one is accepted; a
// family that is not installed costs a full match every time. With the stacks
// as written, the first layout of a returning user's dashboard took 410–650 ms,
// against 150–270 ms with the family that is found and the generic one alone
// (start to a cached dashboard, the layout forced right after the first
// render). Resolving both stacks here costs about 20 ms of font set-up, which
// the first layout would otherwise do, and 5–6 ms for each family looked at.
//
// Whether WebKit accepts a family is read from the page itself: text set in
// "<family>, <generic>" is as wide as in the generic family alone when the
// family was not accepted. The generic family measured against is one the
// stack's own families cannot pass for: serif for a monospace stack,
// monospace for any other.
//
// What a stack came to is remembered on this machine (machineFontStack): a
// start that finds it there saves the 40–50 ms of measuring before the page's
// first render. recheckFontStacks measures again later, when nothing waits on
// it, so a font installed or removed since counts from the next start.

import { pageStorage, readPageValue, writePageValue, type PageStorage } from './pageStorage';

/** The generic families that end a stack; the search stops at the first. */
const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-monospace', 'ui-sans-serif', 'ui-serif', 'math', 'emoji']);

/** Text whose width differs between faces (ASCII, which every face has). */
const PROBE = 'mmmmmmmmmmlli WQ@#';

/** Width of the probe text in a font list, or NaN when the list cannot be set. */
export type MeasureFont = (families: string) => number;

let shared: MeasureFont | null | undefined;

/** A measure on one canvas of this document, or null where there is none (tests, workers). */
export function canvasMeasure(): MeasureFont | null {
  if (shared !== undefined) return shared;
  shared = null;
  if (typeof document === 'undefined') return null;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
  if (!context || typeof context.measureText !== 'function') return null;
  const ctx = context;
  const widths = new Map<string, number>();
  shared = (families) => {
    let width = widths.get(families);
    if (width !== undefined) return width;
    // A list the canvas refuses leaves the previous font set; the 1 px
    // sentinel tells that apart.
    ctx.font = '1px serif';
    ctx.font = `16px ${families}`;
    width = ctx.font.startsWith('1px') ? Number.NaN : ctx.measureText(PROBE).width;
    widths.set(families, width);
    return width;
  };
  return shared;
}

/**
 * The first family of `stack` this system accepts, followed by the stack's
 * generic family; from the first generic family on when none is accepted; the
 * stack unchanged when nothing can be measured.
 */
export function resolveFontStack(stack: string, measure: MeasureFont | null = canvasMeasure()): string {
  if (!measure) return stack;
  const families = stack
    .split(',')
    .map((f) => f.trim())
    .filter((f) => f !== '');
  const generic = families.find((f) => GENERIC.has(f.toLowerCase()));
  if (!generic) return stack;
  const contrast = generic.toLowerCase() === 'monospace' ? 'serif' : 'monospace';
  const alone = measure(contrast);
  if (!Number.isFinite(alone)) return stack;
  for (const [i, family] of families.entries()) {
    if (GENERIC.has(family.toLowerCase())) return families.slice(i).join(', ');
    const width = measure(`${family}, ${contrast}`);
    if (Number.isFinite(width) && width !== alone) return `${family}, ${generic}`;
  }
  return stack;
}

const STACKS_KEY = 'korvane.fontStacks';
/** The stacks this page has asked for, for the recheck. */
const asked = new Set<string>();

function rememberedStacks(storage: PageStorage | null): Record<string, string> {
  const map = readPageValue(STACKS_KEY, storage);
  return map && typeof map === 'object' && !Array.isArray(map) ? (map as Record<string, string>) : {};
}

/**
 * `stack` as it was cut on this machine before; cut now and remembered when it
 * has not been (or nothing can be kept).
 */
export function machineFontStack(stack: string, storage: PageStorage | null = pageStorage(), measure: MeasureFont | null = null): string {
  asked.add(stack);
  const known = rememberedStacks(storage)[stack];
  if (typeof known === 'string' && known.trim() !== '') return known;
  const how = measure ?? canvasMeasure();
  const resolved = resolveFontStack(stack, how);
  if (how && storage) writePageValue(STACKS_KEY, { ...rememberedStacks(storage), [stack]: resolved }, storage);
  return resolved;
}

/**
 * Cuts the stacks this page asked for again and remembers the results, and
 * only those, for the next start; answers the stacks whose result changed.
 */
export function recheckFontStacks(storage: PageStorage | null = pageStorage(), measure: MeasureFont | null = canvasMeasure()): string[] {
  if (!storage || !measure || asked.size === 0) return [];
  const before = rememberedStacks(storage);
  const after: Record<string, string> = {};
  for (const stack of asked) after[stack] = resolveFontStack(stack, measure);
  const changed = [...asked].filter((stack) => after[stack] !== before[stack]);
  if (changed.length > 0 || Object.keys(before).length !== asked.size) writePageValue(STACKS_KEY, after, storage);
  return changed;
}
