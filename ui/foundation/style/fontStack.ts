// Font stacks cut down to the family the system actually has.
//
// WebKit asks the system's font matcher for each family of a stack in turn,
// once for every size and weight the page uses, until one is accepted; a
// family that is not installed costs a full match every time. With the stacks
// as written (families of several systems first), the first layout of a
// returning user's dashboard took 410–650 ms, against 150 ms with the family
// that is found and the generic one alone (start to a cached dashboard, the
// layout forced right after the first render).
//
// Whether WebKit accepts a family is read from the page itself: text set in
// "<family>, monospace" and in "<family>, serif" has the same width exactly
// when the family was accepted (both lists then use it), and the widths of the
// two generic families differ.

/** The generic families that end a stack; the search stops at the first. */
const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-monospace', 'ui-sans-serif', 'ui-serif', 'math', 'emoji']);

/** Text whose width differs between typical serif and monospace faces (ASCII, which every face has). */
const PROBE = 'mmmmmmmmmmlli WQ@#';

/** Width of the probe text in a font list, or NaN when the list cannot be set. */
export type MeasureFont = (families: string) => number;

/** A measure on a canvas of this document, or null where there is none (tests, workers). */
export function canvasMeasure(): MeasureFont | null {
  if (typeof document === 'undefined') return null;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
  if (!context || typeof context.measureText !== 'function') return null;
  const ctx = context;
  return (families) => {
    // A list the canvas refuses leaves the previous font set; the 1 px
    // sentinel tells that apart.
    ctx.font = '1px serif';
    ctx.font = `16px ${families}`;
    if (ctx.font.startsWith('1px')) return Number.NaN;
    return ctx.measureText(PROBE).width;
  };
}

/**
 * The first family of `stack` this system accepts, followed by the stack's
 * generic family; the stack unchanged when nothing can be measured or the
 * generic families cannot be told apart.
 */
export function resolveFontStack(stack: string, measure: MeasureFont | null = canvasMeasure()): string {
  if (!measure) return stack;
  const families = stack
    .split(',')
    .map((f) => f.trim())
    .filter((f) => f !== '');
  const generic = families.find((f) => GENERIC.has(f.toLowerCase()));
  const mono = measure('monospace');
  const serif = measure('serif');
  if (!generic || !Number.isFinite(mono) || !Number.isFinite(serif) || mono === serif) return stack;
  for (const [i, family] of families.entries()) {
    if (GENERIC.has(family.toLowerCase())) return families.slice(i).join(', ');
    const a = measure(`${family}, monospace`);
    if (Number.isFinite(a) && a === measure(`${family}, serif`)) return `${family}, ${generic}`;
  }
  return stack;
}
