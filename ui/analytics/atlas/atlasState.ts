// The atlas overlay as a pure state machine: what the screen holds, the events
// its map, header, search and the engine's answers raise, and the one
// transition function. The component only renders a state and sends events.
import { IDENTITY, isDrag, postKey, zoomAt, type AtlasPoint, type ViewTransform } from './geometry';
import { NO_KEY_SEARCH, atlasOutcome, phaseOf, type AtlasPhase } from './phase';
import type { SearchChannel, SearchPost } from './ResultsDrawer';

export const SEARCH_K = 250;

/** A `content_atlas` answer that has points to show; a map answered in pages grows page by page. */
export interface AtlasResult {
  points: AtlasPoint[];
  channels: string[];
  /** The map's id, for asking for its next page. */
  map?: string;
  /** How many points the whole map has; more than `points` while pages are to come. */
  total?: number;
  topicLabels?: { x: number; y: number; name: string }[];
  centroids?: { x: number; y: number; channel: string }[];
  channelTopics?: Record<string, { id?: string; name: string; weight: number }[]>;
  mode?: string;
}

/** The answer of the last search: its matching posts as keys, and the drawer's lists. */
export interface AtlasSearchResults {
  matches: Set<string>;
  channels: SearchChannel[];
  posts: SearchPost[];
}

/** The dot under the pointer: its index in the result's points and the pointer in map-area px. */
export interface HoveredDot {
  index: number;
  px: number;
  py: number;
}

export interface AtlasState {
  result: AtlasResult | null;
  /** Shown over the map: a loading failure, or a search refused for want of a key. */
  error: string | null;
  /** The phase from a notice received while open; undefined until one arrives. */
  phase: AtlasPhase | undefined;
  /** The AI key is verified: HyDE can be used. */
  verified: boolean;
  labels: boolean;
  /** The user's HyDE switch; in effect only with a verified key. */
  hydeOn: boolean;
  hoverChannel: string | null;
  /** The channel whose card is open. */
  selected: string | null;
  hoverDot: HoveredDot | null;
  view: ViewTransform;
  /** A press on the map being dragged: where it started and the view then. */
  drag: { sx: number; sy: number; view: ViewTransform } | null;
  /** The last press moved far enough to be a drag: the click that ends it selects nothing. */
  dragged: boolean;
  /** The map area's size in px. */
  size: { width: number; height: number };
  /** Raised by "reset": the map layer is drawn afresh (its fade-in runs again). */
  layerKey: number;
  /** The text in the search field. */
  input: string;
  /** The query of the results shown ('' when none). */
  query: string;
  running: boolean;
  search: AtlasSearchResults | null;
  /** Full post texts fetched for the tooltip, by post key. */
  texts: Map<string, string>;
}

export type AtlasEvent =
  /** The atlas is (re)requested for the channel set. */
  | { type: 'loadStarted' }
  | { type: 'loaded'; answer: unknown }
  /** A later page of the map: its points are added to those shown. */
  | { type: 'pageLoaded'; answer: any }
  | { type: 'loadFailed'; text: string }
  | { type: 'progress'; notice: unknown }
  | { type: 'aiSettings'; verified: boolean }
  | { type: 'toggleLabels' }
  | { type: 'toggleHyde' }
  /** "⟲": the view, the hover and the selection go back to the start. */
  | { type: 'reset' }
  | { type: 'resize'; width: number; height: number }
  | { type: 'zoom'; deltaY: number; px: number; py: number }
  | { type: 'grab'; x: number; y: number }
  | { type: 'dragTo'; x: number; y: number }
  | { type: 'release' }
  /** The pointer moved over the map; `dot` is what lies under it. */
  | { type: 'pointAt'; dot: HoveredDot | null }
  | { type: 'leaveMap' }
  | { type: 'hoverChannel'; handle: string | null }
  /** A click on the map or a centroid: `channel` is what it hit, if anything. */
  | { type: 'mapClick'; channel: string | null }
  /** A legend row: the card of `handle` opens, or closes when it is open. */
  | { type: 'toggleChannel'; handle: string }
  | { type: 'closeCard' }
  | { type: 'input'; text: string }
  | { type: 'searchStarted'; query: string }
  | { type: 'searchAnswered'; answer: any }
  | { type: 'searchFailed' }
  | { type: 'closeResults' }
  | { type: 'postText'; key: string; text: string };

export const INITIAL_ATLAS: AtlasState = {
  result: null,
  error: null,
  phase: undefined,
  verified: false,
  labels: true,
  hydeOn: true,
  hoverChannel: null,
  selected: null,
  hoverDot: null,
  view: IDENTITY,
  drag: null,
  dragged: false,
  size: { width: 0, height: 0 },
  layerKey: 0,
  input: '',
  query: '',
  running: false,
  search: null,
  texts: new Map(),
};

const toggled = (selected: string | null, handle: string) => (selected === handle ? null : handle);

function searchResults(answer: any): AtlasSearchResults {
  const list = Array.isArray(answer.matches) ? answer.matches : [];
  return {
    matches: new Set(list.map((m: any) => postKey(m.handle, m.rawId))),
    channels: Array.isArray(answer.channels) ? answer.channels : [],
    posts: Array.isArray(answer.posts) ? answer.posts : [],
  };
}

/** The next state of the overlay. */
export function atlasReducer(state: AtlasState, event: AtlasEvent): AtlasState {
  switch (event.type) {
    case 'loadStarted':
      return { ...state, result: null, error: null };
    case 'loaded': {
      const outcome = atlasOutcome(event.answer);
      return 'error' in outcome ? { ...state, error: outcome.error } : { ...state, result: outcome.result };
    }
    case 'pageLoaded': {
      const result = state.result;
      const answer = event.answer;
      if (!result || !answer) return state;
      // The map changed under the pages (new posts): it starts over.
      if (answer.map !== result.map) return atlasReducer(state, { type: 'loaded', answer });
      if (answer.from !== result.points.length || !Array.isArray(answer.points)) return state;
      return {
        ...state,
        result: {
          ...result,
          total: answer.total,
          points: [...result.points, ...answer.points],
          topicLabels: answer.topicLabels ?? result.topicLabels,
          centroids: answer.centroids ?? result.centroids,
          channelTopics: answer.channelTopics ?? result.channelTopics,
        },
      };
    }
    case 'loadFailed':
      return { ...state, error: event.text };
    case 'progress': {
      const phase = phaseOf(event.notice);
      return phase === undefined ? state : { ...state, phase };
    }
    case 'aiSettings':
      return { ...state, verified: event.verified };
    case 'toggleLabels':
      return { ...state, labels: !state.labels };
    case 'toggleHyde':
      return { ...state, hydeOn: !state.hydeOn };
    case 'reset':
      return { ...state, view: IDENTITY, layerKey: state.layerKey + 1, hoverChannel: null, selected: null };
    case 'resize':
      return { ...state, size: { width: event.width, height: event.height } };
    case 'zoom':
      return { ...state, view: zoomAt(state.view, event.deltaY, event.px, event.py) };
    case 'grab':
      return { ...state, drag: { sx: event.x, sy: event.y, view: state.view } };
    case 'dragTo': {
      const d = state.drag;
      if (!d) return state;
      const dx = event.x - d.sx;
      const dy = event.y - d.sy;
      return { ...state, dragged: state.dragged || isDrag(dx, dy), view: { s: d.view.s, x: d.view.x + dx, y: d.view.y + dy } };
    }
    case 'release':
      return { ...state, drag: null };
    case 'pointAt':
      return state.drag || !state.result ? state : { ...state, hoverDot: event.dot };
    case 'leaveMap':
      return { ...state, hoverDot: null };
    case 'hoverChannel':
      return { ...state, hoverChannel: event.handle };
    case 'mapClick':
      if (state.dragged) return { ...state, dragged: false };
      return event.channel === null ? state : { ...state, selected: toggled(state.selected, event.channel) };
    case 'toggleChannel':
      return { ...state, selected: toggled(state.selected, event.handle) };
    case 'closeCard':
      return { ...state, selected: null };
    case 'input':
      return { ...state, input: event.text };
    case 'searchStarted':
      return { ...state, query: event.query, running: true, selected: null };
    case 'searchAnswered': {
      const answer = event.answer;
      const done = { ...state, running: false };
      if (answer && answer.status === 'no_ai_key') return { ...done, error: NO_KEY_SEARCH };
      if (answer && answer.status === 'success') return { ...done, search: searchResults(answer) };
      return done;
    }
    case 'searchFailed':
      return { ...state, running: false };
    case 'closeResults':
      return { ...state, search: null, query: '' };
    case 'postText':
      return { ...state, texts: new Map(state.texts).set(event.key, event.text) };
  }
}

/** The page of the map still to ask for, or null when the map is whole. */
export function nextPage(state: AtlasState): { map: string; from: number } | null {
  const r = state.result;
  return r && typeof r.map === 'string' && typeof r.total === 'number' && r.points.length < r.total ? { map: r.map, from: r.points.length } : null;
}

/** Whether HyDE is in effect: switched on, with a verified key. */
export function hydeInEffect(state: AtlasState): boolean {
  return state.hydeOn && state.verified;
}

/** Whether the results drawer is open. */
export function resultsShown(state: AtlasState): boolean {
  return state.query !== '' && state.search !== null;
}

/** The `content_search` options for the typed text, or null when it is blank. */
export function searchRequest(state: AtlasState, typed: string): { query: string; k: number; hyde: boolean } | null {
  const query = typed.trim();
  return query ? { query, k: SEARCH_K, hyde: hydeInEffect(state) } : null;
}

/** The point under the pointer, if any. */
export function hoveredPoint(state: AtlasState): AtlasPoint | null {
  return state.hoverDot && state.result ? (state.result.points[state.hoverDot.index] ?? null) : null;
}

/** The post whose full text the tooltip still lacks, if any. */
export function postToFetch(state: AtlasState): AtlasPoint | null {
  const p = hoveredPoint(state);
  return p && !state.texts.has(postKey(p.channel, p.rawId)) ? p : null;
}
