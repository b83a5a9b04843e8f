// The view's exports: the engine writes the text (GEXF of the network, JSON
// Lines of the archive), the shell's save dialog stores it, as for CSV.
import type { ExportResult } from '../../foundation/bridge';
import { t } from '../../i18n';
import type { Range } from '../data/types';
import type { ExportKind } from './sourcesState';

export interface ExportDeps {
  /** Runs one engine command. */
  execute: (command: 'export_network_gexf' | 'export_archive_jsonl', args: Record<string, unknown>) => Promise<any>;
  /** The shell's save dialog and write; none outside the shell. */
  save?: (options: { suggestedName: string; content: string; format: ExportKind }) => Promise<ExportResult>;
}

/** What the view shows after an export: null when the user cancelled the dialog. */
export type ExportOutcome = { tone: 'ok' | 'error'; text: string } | null;

const message = (error: unknown) => String((error as Error)?.message ?? error);

/** Exports the network of `range` (gexf) or the archive of `handle` (jsonl). */
export async function runExport(kind: ExportKind, { handle, range }: { handle: string; range: Range }, deps: ExportDeps): Promise<ExportOutcome> {
  let answer: any;
  try {
    answer = kind === 'gexf' ? await deps.execute('export_network_gexf', { range }) : await deps.execute('export_archive_jsonl', { handle });
  } catch (error) {
    return { tone: 'error', text: message(error) };
  }
  if (!answer || typeof answer.text !== 'string') return { tone: 'error', text: 'the engine sent no file' };
  if (!deps.save) return null;
  const fallback = kind === 'gexf' ? `korvane-network-${range}.gexf` : 'korvane-archive.jsonl';
  const suggestedName = typeof answer.filename === 'string' && answer.filename ? answer.filename : fallback;
  try {
    const result = await deps.save({ suggestedName, content: answer.text, format: kind });
    if (result?.status === 'saved') return { tone: 'ok', text: t('sources.export.saved', { name: String((result as any).path ?? suggestedName) }) };
    if (result?.status === 'cancelled') return null;
    return { tone: 'error', text: result?.message ?? String(result?.status) };
  } catch (error) {
    return { tone: 'error', text: message(error) };
  }
}
