// The page's single dark theme: colours, font stacks and the small helpers
// every screen uses to stay consistent with it.
import { machineFontStack } from './style/fontStack';

/** Page, panel and dialog backgrounds. */
export const bg = {
  window: '#0f1115',
  panel: '#16181c',
  dialog: '#1c1f24',
  popover: '#1a1d22',
  /** Side columns beside the main view (top-post list, analytics, search results). */
  column: '#101216',
  /** A card laid on a side column. */
  card: '#14171c',
  /** The deepest ground: behind media and under the full-window atlas. */
  sunken: '#0a0c10',
  /** Panels floating over the atlas map. */
  floating: '#0d0f13',
  /** The atlas map's radial ground, from its centre to its edge. */
  mapCentre: '#0d1015',
  mapMiddle: '#090a0d',
  mapEdge: '#060709',
} as const;

/** Accent and signal colours. */
export const color = {
  /** Lime accent. */
  accent: '#a3e635',
  /** Light form of the accent, for text on lime tints. */
  accentLight: '#bef264',
  good: '#34d399',
  bad: '#ff5f57',
  /** Text form of `bad`, readable on dark backgrounds. */
  badText: '#ff7a8a',
  warning: '#f5b400',
  /** Text form of `warning`, for notes on an amber tint. */
  warningText: '#f5c451',
  /** Informational blue (update notices, unread pills). */
  info: '#4a9eff',
  infoText: '#7ab8ff',
  indigo: '#818cf8',
  /** The main action of a bar (the Refresh button). */
  action: '#3b82f6',
  /** Text form of `action`, on its tint. */
  actionText: '#9cc4ff',
  /** Text of a weak score, softer than `badText`. */
  weakText: '#ff8a98',
  /** Error text that fills an empty view (the atlas), quieter than `badText`. */
  faultText: '#e88',
  /** Outline of items picked out by a search (matched atlas dots). */
  highlight: '#d9f99d',
  /** Text on a solid accent background. */
  onAccent: '#0a0c10',
} as const;

/** Series colours of charts that draw several kinds side by side, beyond the signal colours above. */
export const series = {
  orange: '#ff7a45',
  rose: '#e84a6e',
  violet: '#a78bfa',
} as const;

/** The avatar fill at a hue (0..360): OKLCH lightness 0.42, chroma 0.10, the same for every channel. */
export function avatarColor(hue: number): string {
  return `oklch(0.42 0.1 ${hue})`;
}

/** The colour of channel i of n on the atlas: hues spread evenly round the circle. */
export function channelColour(i: number, n: number): string {
  return `hsl(${Math.round((i * 360) / Math.max(n, 1))}, 62%, 63%)`;
}

/** White at the given opacity (0..1), the one way texts and rules are dimmed. */
export function white(alpha: number): string {
  return alpha >= 1 ? '#ffffff' : `rgba(255,255,255,${alpha})`;
}

/** Black at the given opacity (0..1): the shade behind modal panels. */
export function black(alpha: number): string {
  return `rgba(0,0,0,${alpha})`;
}

/** An rgba() text for a hex colour of the form #rrggbb at the given opacity. */
export function tint(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
}

/**
 * Font stacks: prose in the system sans-serif, figures and labels in
 * monospace. They name families found on Linux desktops (GNOME's Cantarell,
 * KDE's Noto Sans, the metric aliases of Helvetica and Arial) and are cut to
 * the family this system has (see fontStack.ts).
 */
export const font = {
  ui: machineFontStack("'Inter', 'Cantarell', 'Noto Sans', 'Helvetica Neue', Arial, sans-serif"),
  mono: machineFontStack("'JetBrains Mono', 'DejaVu Sans Mono', 'Liberation Mono', monospace"),
} as const;

/** Border of panels and dialogs. */
export const border = `1px solid ${white(0.1)}`;

/** The quiet "×" that dismisses a banner. */
export const closeButton = {
  fontFamily: font.ui,
  fontSize: 14,
  padding: '4px 8px',
  borderRadius: 4,
  background: 'none',
  border: 'none',
  color: white(0.5),
  cursor: 'pointer',
} as const;

/**
 * For one line of text cut with an ellipsis: the cut also clips what hangs
 * below the line box (a monospace underscore at 10.5 px falls outside it, so
 * "@my_channel" read as "@my channel"). Two pixels of room below, given back
 * by the margin, so the layout does not move.
 */
export const roomBelowCut = { paddingBottom: 2, marginBottom: -2 } as const;
