// What the atlas is busy with, from the engine's progress notices, and the
// texts the screen shows for it and for the outcome of loading.

export type AtlasPhase =
  | { kind: 'embedding'; done: number; total: number }
  | { kind: 'projecting'; count: number }
  | { kind: 'topics' }
  | null;

/** The phase a progress notice sets; undefined when the notice is not the atlas's. */
export function phaseOf(notice: any): AtlasPhase | undefined {
  switch (notice && notice.type) {
    case 'atlas_progress':
      return { kind: 'embedding', done: Number(notice.done) || 0, total: Number(notice.total) || 0 };
    case 'atlas_projecting':
      return { kind: 'projecting', count: Number(notice.count) || 0 };
    case 'atlas_topics':
      return { kind: 'topics' };
    case 'atlas_complete':
      return null;
    default:
      return undefined;
  }
}

/**
 * The phase shown: the screen's own when a notice came while open, else the
 * engine client's latest notice when it is an embedding or projecting one.
 */
export function shownPhase(own: AtlasPhase | undefined, fallback: any): AtlasPhase {
  if (own !== undefined) return own;
  const type = fallback && fallback.type;
  return type === 'atlas_progress' || type === 'atlas_projecting' ? (phaseOf(fallback) ?? null) : null;
}

/** The line shown over the map while neither a result nor an error is there. */
export function phaseText(phase: AtlasPhase): string {
  if (!phase) return 'Готовлю карту…';
  switch (phase.kind) {
    case 'embedding':
      return `Эмбеддинг постов… ${phase.done}/${phase.total} (разово, дальше из кэша)`;
    case 'projecting':
      return `Проецирую карту (${phase.count} постов)…`;
    case 'topics':
      return 'Размечаю темы…';
  }
}

export const NO_KEY_ATLAS = 'Нужен ключ OpenRouter — добавьте его в Настройки → AI, чтобы построить атлас.';
export const UNAVAILABLE = 'Атлас недоступен — движок эмбеддингов выключен в этой сборке.';
export const EMPTY = 'Нет постов для атласа — сначала отсканируйте каналы.';
export const NO_KEY_SEARCH = 'Нужен ключ OpenRouter — добавьте его в Настройки → AI.';

/** What a `content_atlas` answer means for the screen: a result to show or an error text. */
export function atlasOutcome(answer: any): { result: any } | { error: string } {
  if (answer && answer.status === 'no_ai_key') return { error: NO_KEY_ATLAS };
  if (!answer || answer.status === 'unavailable') return { error: UNAVAILABLE };
  if (answer.status === 'empty' || !Array.isArray(answer.points) || answer.points.length === 0) return { error: EMPTY };
  return { result: answer };
}
