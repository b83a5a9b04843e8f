// The Sources view as a pure state machine: which list is shown, the three
// engine answers it draws (each asked for one channel and range, an answer
// for another request dropped), the network map's pan, zoom and hover, and the
// exports. The components only render a state and send events.
import { IDENTITY, isDrag, zoomAt, type ViewTransform } from '../atlas/geometry';
import type { Range } from '../data/types';
import { readCitedBy, readNetwork, readSources, type CitedByAnswer, type NetworkAnswer, type SourcesAnswer } from './types';

export type SourcesTab = 'sources' | 'citedBy' | 'network';

/** The three answers the view loads. */
export type Part = 'sources' | 'citedBy' | 'network';

/** One answer: which request it belongs to, and what came of it. */
export interface Loadable<T> {
  /** The request the slot holds or waits for ('' before the first). */
  key: string;
  status: 'idle' | 'loading' | 'ready' | 'failed';
  data: T | null;
  error: string | null;
}

export type ExportKind = 'gexf' | 'jsonl';

export interface SourcesState {
  tab: SourcesTab;
  sources: Loadable<SourcesAnswer>;
  citedBy: Loadable<CitedByAnswer>;
  network: Loadable<NetworkAnswer>;
  /** The network node under the pointer (or focused). */
  hover: string | null;
  view: ViewTransform;
  drag: { sx: number; sy: number; view: ViewTransform } | null;
  dragged: boolean;
  size: { width: number; height: number };
  /** The export being written, if any. */
  exporting: ExportKind | null;
  /** The outcome of the last export, shown under the header. */
  notice: { tone: 'ok' | 'error'; text: string } | null;
}

const IDLE = { key: '', status: 'idle', data: null, error: null } as const;

export const INITIAL_SOURCES: SourcesState = {
  tab: 'sources',
  sources: IDLE,
  citedBy: IDLE,
  network: IDLE,
  hover: null,
  view: IDENTITY,
  drag: null,
  dragged: false,
  size: { width: 0, height: 0 },
  exporting: null,
  notice: null,
};

export type SourcesEvent =
  | { type: 'tab'; tab: SourcesTab }
  | { type: 'loadStarted'; part: Part; key: string }
  | { type: 'loaded'; part: Part; key: string; answer: unknown }
  | { type: 'loadFailed'; part: Part; key: string; text: string }
  | { type: 'hover'; key: string | null }
  | { type: 'resize'; width: number; height: number }
  | { type: 'zoom'; deltaY: number; px: number; py: number }
  | { type: 'grab'; x: number; y: number }
  | { type: 'dragTo'; x: number; y: number }
  | { type: 'release' }
  | { type: 'resetView' }
  | { type: 'exportStarted'; kind: ExportKind }
  | { type: 'exportEnded'; tone: 'ok' | 'error' | null; text: string }
  | { type: 'dismissNotice' };

const READERS = { sources: readSources, citedBy: readCitedBy, network: readNetwork } as const;

/** The request key of a part: the network is the same for every channel. */
export function requestKey(part: Part, handle: string, range: Range): string {
  return part === 'network' ? range : `${handle}|${range}`;
}

/** The parts the shown tab needs that are neither loaded nor loading for this channel and range. */
export function partsToLoad(state: SourcesState, handle: string, range: Range): Part[] {
  const needed: Part[] = state.tab === 'network' ? ['network'] : state.tab === 'citedBy' ? ['citedBy'] : ['sources'];
  return needed.filter((part) => state[part].key !== requestKey(part, handle, range) || state[part].status === 'idle');
}

export function sourcesReducer(state: SourcesState, event: SourcesEvent): SourcesState {
  switch (event.type) {
    case 'tab':
      return { ...state, tab: event.tab, hover: null };
    case 'loadStarted': {
      // Rows of another channel or range are not left standing under the new request.
      const data = state[event.part].key === event.key ? state[event.part].data : null;
      return { ...state, [event.part]: { key: event.key, status: 'loading', data, error: null } };
    }
    case 'loaded': {
      // An answer for an earlier channel or range is not drawn over the current one.
      if (state[event.part].key !== event.key) return state;
      const data = READERS[event.part](event.answer);
      const next = { ...state, [event.part]: { key: event.key, status: 'ready', data, error: null } };
      return event.part === 'network' ? { ...next, view: IDENTITY, hover: null } : next;
    }
    case 'loadFailed':
      if (state[event.part].key !== event.key) return state;
      return { ...state, [event.part]: { key: event.key, status: 'failed', data: null, error: event.text } };
    case 'hover':
      return state.drag ? state : { ...state, hover: event.key };
    case 'resize':
      if (state.size.width === event.width && state.size.height === event.height) return state;
      return { ...state, size: { width: event.width, height: event.height } };
    case 'zoom':
      return { ...state, view: zoomAt(state.view, event.deltaY, event.px, event.py) };
    case 'grab':
      return { ...state, drag: { sx: event.x, sy: event.y, view: state.view }, dragged: false };
    case 'dragTo': {
      const d = state.drag;
      if (!d) return state;
      const dx = event.x - d.sx;
      const dy = event.y - d.sy;
      return { ...state, dragged: state.dragged || isDrag(dx, dy), hover: null, view: { s: d.view.s, x: d.view.x + dx, y: d.view.y + dy } };
    }
    case 'release':
      return { ...state, drag: null };
    case 'resetView':
      return { ...state, view: IDENTITY, hover: null };
    case 'exportStarted':
      return state.exporting ? state : { ...state, exporting: event.kind, notice: null };
    case 'exportEnded':
      return { ...state, exporting: null, notice: event.tone ? { tone: event.tone, text: event.text } : null };
    case 'dismissNotice':
      return { ...state, notice: null };
  }
}
