// Layout check for whatever screen the window shows: every visible control and
// text lies inside the window (or inside the scrolling area that holds it), no
// two of them are drawn over each other, and a single-line text that does not
// fit shows an ellipsis and carries its full text as a tooltip.
//
//   const problems = await layoutProblems(browser);   // [] when the screen is sound
//   const problems = await layoutAtSizes(app, "dashboard-en"); // screenshots at both sizes
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

/** Runs in the page; returns a list of human-readable problems. */
function inspect() {
  const problems = [];
  const vw = document.documentElement.clientWidth;
  const vh = document.documentElement.clientHeight;
  const describe = (el) => {
    const id = el.getAttribute('data-testid');
    const text = (el.innerText || el.value || el.getAttribute('aria-label') || '').trim().replace(/\s+/g, ' ').slice(0, 40);
    return `<${el.tagName.toLowerCase()}${id ? ` data-testid="${id}"` : ''}>${text ? ` "${text}"` : ''}`;
  };
  const shown = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) === 0) return false;
    }
    const r = el.getBoundingClientRect();
    return r.width > 0.5 && r.height > 0.5;
  };
  // The box an element can be seen in: the window cut by every ancestor that clips.
  const clipOf = (el) => {
    let box = { left: 0, top: 0, right: vw, bottom: vh };
    let scrolled = false;
    for (let e = el.parentElement; e && e !== document.body; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
      const r = e.getBoundingClientRect();
      box = { left: Math.max(box.left, r.left), top: Math.max(box.top, r.top), right: Math.min(box.right, r.right), bottom: Math.min(box.bottom, r.bottom) };
      if (/(auto|scroll)/.test(cs.overflowX + cs.overflowY)) scrolled = true;
      if (cs.position === 'fixed') break;
    }
    return { box, scrolled };
  };

  // A dialog or overlay on top: only what it holds is looked at.
  const dialogs = [...document.querySelectorAll('[role="dialog"]')].filter(shown);
  const root = dialogs.length ? dialogs[dialogs.length - 1] : document.body;

  const controls = [...root.querySelectorAll('button, input, select, textarea, a[href], [role="button"], [role="tab"]')].filter(shown);
  const texts = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.textContent.trim()) continue;
    const el = n.parentElement;
    if (!el || seen.has(el) || el.closest('svg, script, style, [aria-hidden="true"]')) continue;
    if (!shown(el)) continue;
    seen.add(el);
    texts.push(el);
  }

  const items = [];
  for (const el of new Set([...controls, ...texts])) {
    let rect = el.getBoundingClientRect();
    if (texts.includes(el) && !controls.includes(el)) {
      // The box of the characters themselves, not of the block around them,
      // as far as the element shows them (an ellipsis or a line clamp hides the rest).
      const range = document.createRange();
      range.selectNodeContents(el);
      const rr = range.getBoundingClientRect();
      if (rr.width > 0 && rr.height > 0) {
        const own = getComputedStyle(el);
        const clips = own.overflowX !== 'visible' || own.overflowY !== 'visible';
        rect = clips
          ? { left: Math.max(rr.left, rect.left), top: Math.max(rr.top, rect.top), right: Math.min(rr.right, rect.right), bottom: Math.min(rr.bottom, rect.bottom) }
          : rr;
      }
    }
    const { box, scrolled } = clipOf(el);
    const visibleW = Math.min(rect.right, box.right) - Math.max(rect.left, box.left);
    const visibleH = Math.min(rect.bottom, box.bottom) - Math.max(rect.top, box.top);
    if (scrolled && (visibleW <= 0 || visibleH <= 0)) continue; // scrolled out of view: reachable by scrolling
    const tol = 1;
    if (rect.left < -tol || rect.top < -tol || rect.right > vw + tol || rect.bottom > vh + tol) {
      if (!scrolled) problems.push(`${describe(el)} lies outside the window (${Math.round(rect.left)},${Math.round(rect.top)})–(${Math.round(rect.right)},${Math.round(rect.bottom)}) of ${vw}×${vh}`);
    } else if (!scrolled && (rect.right > box.right + tol || rect.bottom > box.bottom + tol || rect.left < box.left - tol || rect.top < box.top - tol)) {
      problems.push(`${describe(el)} is cut off by the box that holds it`);
    }
    items.push({ el, rect, box });
  }

  // Two things drawn over each other; an element and what it contains do not count.
  for (let i = 0; i < items.length; i++) {
    for (let j = i + 1; j < items.length; j++) {
      const a = items[i];
      const b = items[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      const clip = (r, box) => ({ left: Math.max(r.left, box.left), top: Math.max(r.top, box.top), right: Math.min(r.right, box.right), bottom: Math.min(r.bottom, box.bottom) });
      const ra = clip(a.rect, a.box);
      const rb = clip(b.rect, b.box);
      const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
      const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
      if (w > 2 && h > 2) problems.push(`${describe(a.el)} and ${describe(b.el)} overlap by ${Math.round(w)}×${Math.round(h)}`);
    }
  }

  // Single-line text cut without an ellipsis and a tooltip holding all of it.
  for (const el of texts) {
    const cs = getComputedStyle(el);
    if (cs.whiteSpace !== 'nowrap' && cs.whiteSpace !== 'pre') continue;
    if (el.scrollWidth <= el.clientWidth + 1) continue;
    // A text already shortened by the page ("…" at its end) counts as shown in full
    // when the tooltip holds what it shows.
    const flat = (t) => t.replace(/\s+/g, ' ').trim();
    const full = flat(el.textContent).replace(/…$/, '');
    const tip = flat(el.closest('[title]')?.getAttribute('title') ?? '');
    if (cs.textOverflow !== 'ellipsis') problems.push(`${describe(el)} is cut without an ellipsis`);
    else if (!tip.includes(full)) problems.push(`${describe(el)} shows an ellipsis but no tooltip with its full text`);
  }
  return problems;
}

/** The layout problems of the screen shown now. */
export function layoutProblems(browser) {
  return browser.execute(inspect);
}

/**
 * Sets the size of the page area, resizing the window as a person would (the
 * window holds the menu bar above the page).
 */
export async function setPageSize(app, width, height) {
  const { browser } = app;
  const x = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.display } }).toString().trim();
  const win = x('search', '--all', '--onlyvisible', '--pid', String(app.shellPid()), '--name', '^Korvane$').split('\n').pop();
  for (let i = 0; i < 4; i++) {
    const [w, h] = await browser.execute(() => [innerWidth, innerHeight]);
    if (w === width && h === height) return;
    const geometry = x('getwindowgeometry', win);
    const [, ow, oh] = /Geometry: (\d+)x(\d+)/.exec(geometry);
    x('windowsize', win, String(Number(ow) + width - w), String(Number(oh) + height - h));
    await browser
      .waitUntil(async () => {
        const [nw, nh] = await browser.execute(() => [innerWidth, innerHeight]);
        return nw !== w || nh !== h;
      }, { timeout: 3000 })
      .catch(() => {});
  }
  const [w, h] = await browser.execute(() => [innerWidth, innerHeight]);
  assert.deepEqual([w, h], [width, height], 'page area size');
}

/** The two sizes every screen is checked at: the smallest window and the default one. */
export const SIZES = [
  [1024, 700],
  [1280, 820],
];

/**
 * Checks the screen shown now at each size and screenshots it
 * (layout-<name>-<w>x<h>.png); returns the problems found, each prefixed with
 * the screen's name and size.
 */
export async function layoutAtSizes(app, name) {
  const found = [];
  for (const [w, h] of SIZES) {
    await setPageSize(app, w, h);
    // Let the window, transitions and the web view's drawing settle before the picture.
    await new Promise((r) => setTimeout(r, 800));
    await app.screenshot(`layout-${name}-${w}x${h}`);
    for (const p of await layoutProblems(app.browser)) found.push(`${name} ${w}×${h}: ${p}`);
  }
  return found;
}
