// The content atlas: every post of every channel as a dot on a semantic map,
// with topic labels, channel centroids, pan and zoom, and semantic search. The
// state lives in atlasState.ts; this component runs the engine calls and
// arranges the map, the header, the panels, the search and the drawer.
import { useEffect, useMemo, useReducer, useRef } from 'preact/hooks';
import { useFocusTrap } from '../../foundation/focus';
import { useEscape } from '../../foundation/useEscape';
import { ensureStyle } from '../../foundation/style/globalStyle';
import { bg, font, white } from '../../foundation/theme';
import { AtlasHeader } from './AtlasHeader';
import { AtlasMap } from './AtlasMap';
import { AtlasSearch } from './AtlasSearch';
import { AtlasTooltip } from './AtlasTooltip';
import { ChannelCard } from './ChannelCard';
import { ChannelLegend } from './ChannelLegend';
import { INITIAL_ATLAS, atlasReducer, hoveredPoint, hydeInEffect, nextPage, postToFetch, resultsShown, searchRequest } from './atlasState';
import { channelColour, postKey } from './geometry';
import { shownPhase } from './phase';
import { ResultsDrawer } from './ResultsDrawer';

export { SEARCH_K } from './atlasState';

/** The engine commands the atlas sends. */
export interface AtlasEngine {
  /** `page`: the next page of a map answered in pages. */
  contentAtlas(handles: string[], page?: { map: string; from: number }): Promise<any>;
  contentSearch(options: { query: string; k: number; hyde: boolean }): Promise<any>;
  getPost(handle: string, rawId: number): Promise<any>;
  /** The engine client's latest progress notice: stands in for the phase until one arrives here. */
  readonly progress?: any;
}

export interface AtlasOverlayProps {
  /** Canonical handles of all the user's channels. */
  handles: string[];
  engine: AtlasEngine;
  /** The AI settings query; `verified` true enables HyDE. */
  aiGet?: () => Promise<any>;
  /** Subscribes to the engine's progress notices. */
  onProgress?: (listener: (notice: any) => void) => (() => void) | void;
  /** Closes the overlay ("‹"). */
  onClose: () => void;
}

function ensureAtlasAnimations(): void {
  ensureStyle(
    'atlas',
    `@keyframes korvane-atlas-fade { from { opacity: 0; } to { opacity: 1; } }
@keyframes korvane-atlas-slide { from { transform: translateX(40px); opacity: 0; } to { transform: none; opacity: 1; } }
@keyframes korvane-atlas-rise { from { transform: translateY(14px); opacity: 0; } to { transform: none; opacity: 1; } }`,
  );
}

/** Stops a press or click inside a panel from reaching the map under it. */
const stop = (e: Event) => e.stopPropagation();

export function AtlasOverlay({ handles, engine, aiGet, onProgress, onClose }: AtlasOverlayProps) {
  ensureAtlasAnimations();
  const [state, dispatch] = useReducer(atlasReducer, INITIAL_ATLAS);
  const { result, selected } = state;
  const handlesKey = handles.join('|');

  // Loading: on opening and whenever the channel set changes.
  useEffect(() => {
    let live = true;
    dispatch({ type: 'loadStarted' });
    engine.contentAtlas(handles).then(
      (answer) => live && dispatch({ type: 'loaded', answer }),
      (err) => live && dispatch({ type: 'loadFailed', text: String((err && err.message) || err) }),
    );
    return () => {
      live = false;
    };
  }, [handlesKey]);

  // A map answered in pages: the sample's map is shown first, then each page
  // of placed posts is added as it comes. A failed page leaves the map as it is.
  const page = nextPage(state);
  useEffect(() => {
    if (!page) return;
    let live = true;
    engine.contentAtlas(handles, page).then(
      (answer) => live && dispatch({ type: 'pageLoaded', answer }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [page?.map, page?.from]);

  useEffect(() => {
    const off = onProgress?.((notice) => dispatch({ type: 'progress', notice }));
    return () => {
      if (typeof off === 'function') off();
    };
  }, []);

  useEffect(() => {
    aiGet?.().then(
      (s) => dispatch({ type: 'aiSettings', verified: !!s && s.verified === true }),
      () => undefined,
    );
  }, []);

  // Full text of the hovered dot, asked for once per post.
  const asked = useMemo(() => new Set<string>(), []);
  const missing = postToFetch(state);
  useEffect(() => {
    if (!missing) return;
    const key = postKey(missing.channel, missing.rawId);
    if (asked.has(key)) return;
    asked.add(key);
    engine.getPost(missing.channel, missing.rawId).then(
      (answer) => {
        if (answer && typeof answer.text === 'string') dispatch({ type: 'postText', key, text: answer.text });
      },
      () => undefined,
    );
  }, [state.hoverDot?.index]);

  const colourOf = useMemo(() => {
    const channels = result?.channels ?? [];
    const index = new Map(channels.map((h, i) => [h, i]));
    return (handle: string) => {
      const i = index.get(handle);
      return i === undefined ? null : channelColour(i, channels.length);
    };
  }, [result]);

  const runSearch = (typed: string) => {
    const request = searchRequest(state, typed);
    if (!request) return;
    dispatch({ type: 'searchStarted', query: request.query });
    engine.contentSearch(request).then(
      (answer) => dispatch({ type: 'searchAnswered', answer }),
      () => dispatch({ type: 'searchFailed' }),
    );
  };

  const shown = resultsShown(state);
  const hyde = hydeInEffect(state);
  const hovered = hoveredPoint(state);

  // A dialog over the whole window: it holds the focus, and Escape closes the
  // results drawer first, then the atlas.
  const overlay = useRef<HTMLDivElement>(null);
  useFocusTrap(overlay);
  useEscape(() => (shown ? dispatch({ type: 'closeResults' }) : onClose()));

  return (
    <div
      ref={overlay}
      tabIndex={-1}
      role="dialog"
      aria-modal="true"
      aria-label="Атлас постов"
      data-atlas-overlay
      style={{ position: 'fixed', inset: 0, zIndex: 900, background: bg.sunken, fontFamily: font.ui, color: white(0.92), display: 'flex', flexDirection: 'column', animation: 'korvane-atlas-fade 0.18s ease-out' }}
    >
      <AtlasHeader state={state} dispatch={dispatch} onClose={onClose} />
      <AtlasMap state={state} dispatch={dispatch} colourOf={colourOf} phase={shownPhase(state.phase, engine.progress)}>
        {result && <ChannelLegend channels={result.channels} state={state} dispatch={dispatch} colourOf={colourOf} hidden={shown} onPress={stop} />}
        {result && selected && (
          <ChannelCard handle={selected} topics={result.channelTopics?.[selected] ?? []} colour={colourOf(selected)} onClose={() => dispatch({ type: 'closeCard' })} onPress={stop} />
        )}
        {hovered && state.hoverDot && (
          <AtlasTooltip point={hovered} at={state.hoverDot} areaWidth={state.size.width} colour={colourOf(hovered.channel)} text={state.texts.get(postKey(hovered.channel, hovered.rawId))} />
        )}
        {result && <AtlasSearch state={state} dispatch={dispatch} onSearch={runSearch} onPress={stop} />}
        {shown && state.search && (
          <div onMouseDown={stop} onClick={stop} style={{ cursor: 'default' }}>
            <ResultsDrawer
              query={state.query}
              hyde={hyde}
              channels={state.search.channels}
              posts={state.search.posts}
              colourOf={colourOf}
              topicsOf={(h) => (result?.channelTopics?.[h] ?? []).map((t) => t.name)}
              onHover={(handle) => dispatch({ type: 'hoverChannel', handle })}
              onClose={() => dispatch({ type: 'closeResults' })}
            />
          </div>
        )}
      </AtlasMap>
    </div>
  );
}
