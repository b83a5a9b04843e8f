import { resolveFontStack, type MeasureFont } from './fontStack';

// A system as WebKit sees it: the width of the probe in each face, and the
// faces the generic families stand for. A list is set in its first family
// that is installed, else in its generic family; a list the canvas refuses
// measures NaN.
function system(installed: Record<string, number>, generic: Record<string, number> = { monospace: 9, serif: 7, 'sans-serif': 8 }): MeasureFont {
  return (list) => {
    if (list.includes('refused')) return Number.NaN;
    for (const raw of list.split(',')) {
      const family = raw.trim().replace(/^'|'$/g, '');
      if (family in installed) return installed[family];
      if (family in generic) return generic[family];
    }
    return Number.NaN;
  };
}

const MONO = "'JetBrains Mono', 'SF Mono', 'DejaVu Sans Mono', monospace";
const UI = "-apple-system, 'Segoe UI', Arial, sans-serif";

describe('font stacks cut to the installed family', () => {
  it.each([
    ['the first installed family and the generic one', MONO, { 'DejaVu Sans Mono': 9 }, "'DejaVu Sans Mono', monospace"],
    ['a preferred family when it is there', MONO, { 'JetBrains Mono': 8.5, 'DejaVu Sans Mono': 9 }, "'JetBrains Mono', monospace"],
    ['a sans-serif family as wide as the default one', UI, { 'Segoe UI': 8 }, "'Segoe UI', sans-serif"],
    ['an alias the system accepts', UI, { Arial: 7.5 }, 'Arial, sans-serif'],
    ['the generic family alone when none is installed', UI, {}, 'sans-serif'],
    ['everything from the first generic family on', 'Inter, system-ui, sans-serif', {}, 'system-ui, sans-serif'],
    ['a family the canvas refuses is passed over', "refused, 'DejaVu Sans Mono', monospace", { 'DejaVu Sans Mono': 9 }, "'DejaVu Sans Mono', monospace"],
  ])('%s', (_, stack, installed, expected) => {
    expect(resolveFontStack(stack, system(installed))).toBe(expected);
  });

  it('keeps the stack when nothing can be measured', () => {
    expect(resolveFontStack(MONO, null)).toBe(MONO);
    // The generic family measured against cannot be set.
    expect(resolveFontStack(MONO, system({ 'DejaVu Sans Mono': 9 }, { monospace: 9 }))).toBe(MONO);
    // A stack without a generic family.
    expect(resolveFontStack("'DejaVu Sans Mono'", system({ 'DejaVu Sans Mono': 9 }))).toBe("'DejaVu Sans Mono'");
  });
});
