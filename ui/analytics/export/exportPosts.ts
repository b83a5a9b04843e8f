// The header's Export action: builds the CSV of the range's posts and hands it
// to the native save-and-write command.
import type { PostRecord } from '../data/types';
import { buildCsv, getExportFileName, selectExportPosts } from './csv';

/** The status banner an export shows when it fails. */
export interface ExportBanner {
  type: 'exportFailed';
  message: string;
}

/** The part of the page bridge the export uses. */
export interface CsvExportBridge {
  export?: { csv(args: { suggestedName?: string | null; content?: string }): Promise<unknown> };
}

/** What to export. */
export interface ExportRequest {
  /** Canonical handle of the selected channel; nothing happens without one. */
  handle: string | null | undefined;
  /** Every post held for the channel, in held order. */
  posts: readonly PostRecord[];
  /** The dashboard's range key. */
  range: string;
  /** Current time in ms; defaults to now. */
  now?: number;
  /** The page bridge; none outside the shell, where nothing is written. */
  bridge: CsvExportBridge | undefined;
}

const NO_POSTS = 'No posts in the selected range to export.';
const WRITE_FAILED = 'Could not write the CSV file.';

const failed = (message: string): ExportBanner => ({ type: 'exportFailed', message });

const errorText = (err: unknown): string =>
  err instanceof Error ? err.message : typeof err === 'object' && err && 'message' in err ? String(err.message) : String(err);

/**
 * Exports the range's posts as CSV. Resolves with the banner to show, or null when
 * there is nothing to say (saved, cancelled, or nothing to export from).
 */
export async function exportPosts({ handle, posts, range, now = Date.now(), bridge }: ExportRequest): Promise<ExportBanner | null> {
  if (!handle || !posts.length) return null;
  const selected = selectExportPosts(posts, range, now);
  if (!selected.length) return failed(NO_POSTS);
  let result: unknown;
  try {
    result = await bridge?.export?.csv({
      suggestedName: getExportFileName(handle, range, now),
      content: buildCsv(selected, handle),
    });
  } catch (err) {
    return failed(errorText(err));
  }
  if (result && typeof result === 'object' && (result as { status?: unknown }).status === 'error') {
    const message = (result as { message?: unknown }).message;
    return failed(typeof message === 'string' && message ? message : WRITE_FAILED);
  }
  return null;
}
