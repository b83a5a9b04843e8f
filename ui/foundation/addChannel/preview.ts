// What the add-channel dialog and onboarding show and add for a typed handle.
import { stripHandle } from '../engine';
import type { ChannelRecord } from '../types';

/** Fields the preview card shows. */
export interface ChannelPreview {
  name: string;
  handle: string;
  subs: number;
  posts: number | string;
  avgViews: number | string;
  er: number | string;
  description: string;
}

/** The handle placeholder of both handle fields: one of the sample channels. */
export const SAMPLE_HANDLE = '@techpulse_daily';

/** A random whole number from `min` to `max`, both included. */
export function randomInt(min: number, max: number, random: () => number = Math.random): number {
  return min + Math.floor(random() * (max - min + 1));
}

/** A readable title from a typed handle: "my_channel" gives "My Channel". */
export function placeholderName(typed: string): string {
  return stripHandle(typed)
    .replace(/_/g, ' ')
    .replace(/(^|\s)(\S)/gu, (_m, space: string, ch: string) => space + ch.toUpperCase());
}

/** The preview shown when the engine has none for the typed text. */
export function placeholderPreview(typed: string, random: () => number = Math.random): ChannelPreview {
  return {
    name: placeholderName(typed),
    handle: typed,
    subs: randomInt(5_000, 54_999, random),
    posts: randomInt(50, 549, random),
    avgViews: `${randomInt(3, 17, random)}k`,
    er: `${(3 + random() * 8).toFixed(1)}%`,
    description: 'A channel about interesting topics and ideas.',
  };
}

function isSuccess(result: unknown): result is Record<string, unknown> {
  return !!result && typeof result === 'object' && (result as { status?: unknown }).status === 'success';
}

/** The engine's preview on "success", else the placeholder. */
export function previewFrom(result: unknown, typed: string, random: () => number = Math.random): ChannelPreview {
  if (!isSuccess(result)) return placeholderPreview(typed, random);
  return {
    name: String(result.name ?? ''),
    handle: String(result.handle ?? ''),
    subs: typeof result.subs === 'number' ? result.subs : Number(result.subs) || 0,
    posts: (result.posts as number | string) ?? '—',
    avgViews: (result.avgViews as number | string) ?? '—',
    er: (result.er as number | string) ?? '—',
    description: String(result.description ?? ''),
  };
}

/** The record the dialog adds for a previewed channel. */
export function dialogRecord(typed: string, preview: ChannelPreview): ChannelRecord {
  return { handle: typed, name: preview.name || stripHandle(typed), subs: preview.subs || 0, delta: '+0', unread: 0 };
}

/** The record onboarding adds for the engine's answer (or failure, given as undefined). */
export function onboardingRecord(result: unknown, typed: string, random: () => number = Math.random): ChannelRecord {
  if (isSuccess(result)) {
    return {
      handle: result.handle ? String(result.handle) : typed,
      name: result.name ? String(result.name) : stripHandle(typed),
      subs: typeof result.subs === 'number' ? result.subs : 0,
      delta: '+0',
      unread: 0,
    };
  }
  return { handle: typed, name: placeholderName(typed), subs: randomInt(5_000, 104_999, random), delta: '+0', unread: 0 };
}
