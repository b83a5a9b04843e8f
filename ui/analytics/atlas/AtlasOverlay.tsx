// The content atlas: every post of every channel as a dot on a semantic map,
// with topic labels, channel centroids, pan and zoom, and semantic search.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ensureStyle } from '../../foundation/style/globalStyle';
import { bg, black, color, font, tint, white } from '../../foundation/theme';
import { drawDots, drawOrder, groupDots, layDots } from './dots';
import { IDENTITY, LABEL_FONT_PX, atlasCompact, atlasDate, channelColour, hitTest, isDrag, postKey, tooltipAnchor, zoomAt, type AtlasPoint, type ViewTransform } from './geometry';
import { NO_KEY_SEARCH, atlasOutcome, phaseOf, phaseText, shownPhase, type AtlasPhase } from './phase';
import { DRAWER_WIDTH, ResultsDrawer, type SearchChannel, type SearchPost } from './ResultsDrawer';

/** The engine commands the atlas sends. */
export interface AtlasEngine {
  contentAtlas(handles: string[]): Promise<any>;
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

export const SEARCH_K = 250;
export const SUGGESTIONS = ['AI-агенты и Claude', 'привлечение инвестиций', 'релокейт на Кипр'];

interface AtlasResult {
  points: AtlasPoint[];
  channels: string[];
  topicLabels?: { x: number; y: number; name: string }[];
  centroids?: { x: number; y: number; channel: string }[];
  channelTopics?: Record<string, { id?: string; name: string; weight: number }[]>;
  mode?: string;
}

interface SearchState {
  matches: Set<string>;
  channels: SearchChannel[];
  posts: SearchPost[];
}

function ensureAtlasAnimations(): void {
  ensureStyle(
    'atlas',
    `@keyframes korvane-atlas-fade { from { opacity: 0; } to { opacity: 1; } }
@keyframes korvane-atlas-slide { from { transform: translateX(40px); opacity: 0; } to { transform: none; opacity: 1; } }
@keyframes korvane-atlas-rise { from { transform: translateY(14px); opacity: 0; } to { transform: none; opacity: 1; } }`,
  );
}

function Toggle({ on, disabled, title, onClick, children }: { on: boolean; disabled?: boolean; title?: string; onClick: () => void; children: ComponentChildren }) {
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      aria-pressed={on}
      onClick={onClick}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 7,
        padding: '7px 12px',
        borderRadius: 7,
        fontWeight: 500,
        fontSize: 12,
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.4 : 1,
        background: on ? tint(color.accent, 0.12) : white(0.04),
        color: on ? color.accentLight : white(0.7),
        border: `1px solid ${on ? tint(color.accent, 0.32) : white(0.08)}`,
      }}
    >
      {children}
    </button>
  );
}

const toggleDot = (on: boolean) => <span style={{ width: 6, height: 6, borderRadius: '50%', background: on ? color.accent : white(0.3) }} />;

export function AtlasOverlay({ handles, engine, aiGet, onProgress, onClose }: AtlasOverlayProps) {
  ensureAtlasAnimations();
  const [result, setResult] = useState<AtlasResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [ownPhase, setOwnPhase] = useState<AtlasPhase | undefined>(undefined);
  const [verified, setVerified] = useState(false);
  const [labels, setLabels] = useState(true);
  const [hydeOn, setHydeOn] = useState(true);
  const [hoverChannel, setHoverChannel] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [hoverDot, setHoverDot] = useState<{ index: number; px: number; py: number } | null>(null);
  const [view, setView] = useState<ViewTransform>(IDENTITY);
  const [query, setQuery] = useState('');
  const [input, setInput] = useState('');
  const [running, setRunning] = useState(false);
  const [search, setSearch] = useState<SearchState | null>(null);
  const [texts, setTexts] = useState<Map<string, string>>(() => new Map());
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [layerKey, setLayerKey] = useState(0);
  const [grabbing, setGrabbing] = useState(false);
  const fetching = useRef(new Set<string>());
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ sx: number; sy: number; view: ViewTransform } | null>(null);
  const dragged = useRef(false);
  const viewRef = useRef(view);
  viewRef.current = view;

  const handlesKey = handles.join('|');
  const effectiveHyde = hydeOn && verified;
  const resultsShown = query !== '' && search !== null;

  // Loading: on opening and whenever the channel set changes.
  useEffect(() => {
    let live = true;
    setResult(null);
    setError(null);
    engine.contentAtlas(handles).then(
      (answer) => {
        if (!live) return;
        const outcome = atlasOutcome(answer);
        if ('error' in outcome) setError(outcome.error);
        else setResult(outcome.result);
      },
      (err) => {
        if (live) setError(String((err && err.message) || err));
      },
    );
    return () => {
      live = false;
    };
  }, [handlesKey]);

  useEffect(() => {
    const off = onProgress?.((notice) => {
      const phase = phaseOf(notice);
      if (phase !== undefined) setOwnPhase(phase);
    });
    return () => {
      if (typeof off === 'function') off();
    };
  }, []);

  useEffect(() => {
    aiGet?.().then(
      (s) => setVerified(!!s && s.verified === true),
      () => undefined,
    );
  }, []);

  // The map area's size, for the canvas and the hit test.
  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [result !== null]);

  const colourIndex = useMemo(() => new Map((result?.channels ?? []).map((h, i) => [h, i])), [result]);
  const colourOf = (handle: string) => {
    const i = colourIndex.get(handle);
    return i === undefined ? null : channelColour(i, result?.channels.length ?? 0);
  };
  const dots = useMemo(() => (result ? layDots(result.points, result.channels) : []), [result]);
  const matches = resultsShown ? search.matches : null;
  const groups = useMemo(() => (result ? groupDots(dots, result.points, matches, hoverChannel) : []), [dots, matches, hoverChannel]);
  const order = useMemo(() => drawOrder(groups), [groups]);
  const place = useMemo(() => {
    if (!result) return null;
    const all = result.points;
    let minX = Infinity;
    let maxX = -Infinity;
    let minY = Infinity;
    let maxY = -Infinity;
    for (const p of all) {
      minX = Math.min(minX, p.x);
      maxX = Math.max(maxX, p.x);
      minY = Math.min(minY, p.y);
      maxY = Math.max(maxY, p.y);
    }
    return { minX, minY, wx: maxX - minX || 1, wy: maxY - minY || 1 };
  }, [result]);
  const pct = (v: number) => `${Math.round(v * 1e6) / 1e4}%`;
  const unit = (x: number, y: number) => (place ? { left: pct(0.06 + ((x - place.minX) / place.wx) * 0.88), top: pct(0.06 + ((y - place.minY) / place.wy) * 0.88) } : {});

  // Dots: one canvas, redrawn once per frame when anything they show changes.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !result || !size.width || !size.height) return;
    const frame = requestAnimationFrame(() => {
      const ratio = window.devicePixelRatio || 1;
      if (canvas.width !== Math.round(size.width * ratio)) canvas.width = Math.round(size.width * ratio);
      if (canvas.height !== Math.round(size.height * ratio)) canvas.height = Math.round(size.height * ratio);
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, size.width, size.height);
      drawDots(ctx, groups, result.channels.length, size.width, size.height, view);
    });
    return () => cancelAnimationFrame(frame);
  }, [groups, size, view, result, layerKey]);

  // The wheel zooms around the pointer; the page itself never scrolls.
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      setView((t) => zoomAt(t, e.deltaY, e.clientX - r.left, e.clientY - r.top));
    };
    el.addEventListener('wheel', wheel, { passive: false });
    return () => el.removeEventListener('wheel', wheel);
  }, [result !== null]);

  // Full text of the hovered dot, fetched once per post.
  useEffect(() => {
    if (!hoverDot || !result) return;
    const p = result.points[hoverDot.index];
    if (!p) return;
    const key = postKey(p.channel, p.rawId);
    if (texts.has(key) || fetching.current.has(key)) return;
    fetching.current.add(key);
    engine.getPost(p.channel, p.rawId).then(
      (answer) => {
        if (answer && typeof answer.text === 'string') setTexts((m) => new Map(m).set(key, answer.text));
      },
      () => undefined,
    );
  }, [hoverDot?.index]);

  const pointer = (e: MouseEvent) => {
    const r = areaRef.current!.getBoundingClientRect();
    return { px: e.clientX - r.left, py: e.clientY - r.top };
  };

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    drag.current = { sx: e.clientX, sy: e.clientY, view: viewRef.current };
    setGrabbing(true);
    const move = (m: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      const dx = m.clientX - d.sx;
      const dy = m.clientY - d.sy;
      if (isDrag(dx, dy)) dragged.current = true;
      setView({ s: d.view.s, x: d.view.x + dx, y: d.view.y + dy });
    };
    const up = () => {
      drag.current = null;
      setGrabbing(false);
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const onMouseMove = (e: MouseEvent) => {
    if (!result || drag.current) return;
    const { px, py } = pointer(e);
    const i = hitTest(order, px, py, size.width, size.height, view);
    setHoverDot(i >= 0 ? { index: order[i].index, px, py } : null);
  };

  const toggleChannel = (handle: string) => setSelected((s) => (s === handle ? null : handle));

  /** True (and the mark cleared) when this click ends a drag. */
  const endsDrag = () => {
    const was = dragged.current;
    dragged.current = false;
    return was;
  };

  const onAreaClick = (e: MouseEvent) => {
    if (endsDrag() || !result) return;
    const { px, py } = pointer(e);
    const i = hitTest(order, px, py, size.width, size.height, view);
    if (i >= 0) toggleChannel(result.points[order[i].index].channel);
  };

  const reset = () => {
    setView(IDENTITY);
    setLayerKey((k) => k + 1);
    setHoverChannel(null);
    setSelected(null);
  };

  const runSearch = (raw: string) => {
    const text = raw.trim();
    if (!text) return;
    setQuery(text);
    setRunning(true);
    setSelected(null);
    engine
      .contentSearch({ query: text, k: SEARCH_K, hyde: effectiveHyde })
      .then(
        (answer) => {
          if (answer && answer.status === 'no_ai_key') setError(NO_KEY_SEARCH);
          else if (answer && answer.status === 'success') {
            const list = Array.isArray(answer.matches) ? answer.matches : [];
            setSearch({
              matches: new Set(list.map((m: any) => postKey(m.handle, m.rawId))),
              channels: Array.isArray(answer.channels) ? answer.channels : [],
              posts: Array.isArray(answer.posts) ? answer.posts : [],
            });
          }
        },
        () => undefined,
      )
      .finally(() => setRunning(false));
  };

  const closeResults = () => {
    setSearch(null);
    setQuery('');
  };

  const active = (h: string) => hoverChannel === h || selected === h;
  const someoneActive = hoverChannel !== null || selected !== null;
  const phase = shownPhase(ownPhase, engine.progress);
  const hovered = hoverDot && result ? result.points[hoverDot.index] : null;
  const rightFree = resultsShown ? DRAWER_WIDTH : 0;

  return (
    <div
      data-atlas-overlay
      style={{ position: 'fixed', inset: 0, zIndex: 900, background: bg.sunken, fontFamily: font.ui, color: white(0.92), display: 'flex', flexDirection: 'column', animation: 'korvane-atlas-fade 0.18s ease-out' }}
    >
      <header
        data-korvane-drag-region="true"
        style={{ height: 52, flex: '0 0 52px', boxSizing: 'border-box', padding: '0 16px 0 84px', background: bg.panel, borderBottom: `1px solid ${white(0.06)}`, display: 'flex', alignItems: 'center', gap: 12 }}
      >
        <button type="button" title="Назад" onClick={onClose} style={{ width: 30, height: 30, borderRadius: 7, border: `1px solid ${white(0.08)}`, background: white(0.04), color: white(0.85), fontSize: 18, cursor: 'pointer', lineHeight: 1 }}>
          ‹
        </button>
        <span style={{ fontSize: 15, fontWeight: 600, whiteSpace: 'nowrap', flex: '0 0 auto' }}>Атлас постов</span>
        {result && (
          <span data-atlas-count style={{ fontFamily: font.mono, fontSize: 11, color: white(0.45), whiteSpace: 'nowrap', flex: '0 0 auto' }}>
            {atlasCompact(result.points.length)} постов · {result.channels.length} каналов
          </span>
        )}
        {result?.mode === 'local' && (
          <span data-atlas-local-note style={{ fontSize: 11.5, color: white(0.45), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0 }}>
            Локальная карта по словам — проверенный ключ OpenRouter (Настройки → AI) даст смысловую карту.
          </span>
        )}
        <div style={{ marginLeft: 'auto', display: 'flex', gap: 8, flex: '0 0 auto' }}>
          <Toggle
            on={effectiveHyde}
            disabled={!verified}
            title={verified ? 'HyDE: умнее (генерит гипотетический пост и ищет по нему)' : 'HyDE требует проверенный ключ OpenRouter — Настройки → AI'}
            onClick={() => setHydeOn((v) => !v)}
          >
            {toggleDot(effectiveHyde)}
            <span style={{ fontFamily: font.mono }}>HyDE</span>
          </Toggle>
          <Toggle on={labels} onClick={() => setLabels((v) => !v)}>
            {toggleDot(labels)}
            подписи
          </Toggle>
          <Toggle on={false} onClick={reset}>
            ⟲ перемотка
          </Toggle>
        </div>
      </header>

      <div
        ref={areaRef}
        data-atlas-map
        onMouseDown={onMouseDown}
        onMouseMove={onMouseMove}
        onMouseLeave={() => setHoverDot(null)}
        onClick={onAreaClick}
        style={{
          position: 'relative',
          flex: 1,
          minHeight: 0,
          overflow: 'hidden',
          cursor: grabbing ? 'grabbing' : 'grab',
          background: `radial-gradient(120% 120% at 50% 42%, ${bg.mapCentre} 0%, ${bg.mapMiddle} 70%, ${bg.mapEdge} 100%)`,
          userSelect: 'none',
        }}
      >
        {result && (
          <div key={layerKey} style={{ position: 'absolute', inset: 0, animation: 'korvane-atlas-fade 0.35s ease-out' }}>
            <canvas ref={canvasRef} data-atlas-dots style={{ position: 'absolute', inset: 0, width: '100%', height: '100%' }} />
            <div style={{ position: 'absolute', inset: 0, transformOrigin: '0 0', transform: `translate(${view.x}px, ${view.y}px) scale(${view.s})`, pointerEvents: 'none' }}>
              {labels &&
                (result.topicLabels ?? []).map((l, i) => (
                  <div
                    key={`l${i}`}
                    data-atlas-label
                    style={{ position: 'absolute', ...unit(l.x, l.y), transform: 'translate(-50%, -50%)', fontSize: LABEL_FONT_PX, fontWeight: 600, color: white(0.92), textShadow: `0 1px 3px ${black(0.9)}, 0 0 10px ${black(0.8)}`, whiteSpace: 'nowrap', pointerEvents: 'none' }}
                  >
                    {l.name}
                  </div>
                ))}
              {(result.centroids ?? []).map((c) => (
                <div
                  key={`c${c.channel}`}
                  data-atlas-centroid={c.channel}
                  onMouseEnter={() => setHoverChannel(c.channel)}
                  onMouseLeave={() => setHoverChannel(null)}
                  onClick={(e) => {
                    e.stopPropagation();
                    if (!endsDrag()) toggleChannel(c.channel);
                  }}
                  style={{
                    position: 'absolute',
                    ...unit(c.x, c.y),
                    transform: 'translate(-50%, -50%)',
                    textAlign: 'center',
                    pointerEvents: 'auto',
                    cursor: 'pointer',
                    opacity: someoneActive && !active(c.channel) ? 0.25 : 1,
                  }}
                >
                  <div style={{ fontSize: 16, fontWeight: 800, color: colourOf(c.channel) ?? color.accent, lineHeight: 1 }}>✕</div>
                  <div style={{ fontFamily: font.mono, fontSize: 9.5, color: white(0.85) }}>{c.channel}</div>
                </div>
              ))}
            </div>
          </div>
        )}

        {!result && !error && (
          <div data-atlas-phase style={{ position: 'absolute', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 13, color: white(0.7) }}>
            {phaseText(phase)}
          </div>
        )}
        {error && (
          <div data-atlas-error style={{ position: 'absolute', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 40, color: color.faultText, fontSize: 13, textAlign: 'center', pointerEvents: 'none' }}>
            {error}
          </div>
        )}

        {result && (
          <div
            data-atlas-legend
            onMouseDown={(e) => e.stopPropagation()}
            onClick={(e) => e.stopPropagation()}
            style={{
              position: 'absolute',
              top: 14,
              right: 14,
              maxHeight: '60%',
              overflowY: 'auto',
              borderRadius: 10,
              background: tint(bg.floating, 0.94),
              border: `1px solid ${white(0.06)}`,
              padding: '10px 12px',
              cursor: 'default',
              transition: 'opacity 0.2s, transform 0.2s',
              opacity: resultsShown ? 0 : 1,
              transform: resultsShown ? `translateX(-${DRAWER_WIDTH}px)` : 'none',
              pointerEvents: resultsShown ? 'none' : 'auto',
            }}
          >
            <div style={{ fontFamily: font.mono, fontSize: 10, color: white(0.45), marginBottom: 6 }}>каналы · {result.channels.length}</div>
            {result.channels.map((h) => (
              <div
                key={h}
                data-atlas-legend-row={h}
                onMouseEnter={() => setHoverChannel(h)}
                onMouseLeave={() => setHoverChannel(null)}
                onClick={() => toggleChannel(h)}
                style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '3px 0', cursor: 'pointer' }}
              >
                <span style={{ width: 9, height: 9, borderRadius: '50%', background: colourOf(h) ?? color.accent, boxShadow: active(h) ? `0 0 0 2px ${bg.floating}, 0 0 0 3px ${colourOf(h)}` : 'none' }} />
                <span style={{ fontFamily: font.mono, fontSize: 11, color: active(h) ? white(1) : white(0.62) }}>{h}</span>
              </div>
            ))}
          </div>
        )}

        {result && selected && (
          <div
            data-atlas-card
            onMouseDown={(e) => e.stopPropagation()}
            onClick={(e) => e.stopPropagation()}
            style={{ position: 'absolute', top: 14, left: 14, width: 240, borderRadius: 11, background: tint(bg.column, 0.97), border: `1px solid ${white(0.06)}`, padding: '12px 14px', cursor: 'default' }}
          >
            <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
              <span style={{ width: 9, height: 9, borderRadius: '50%', background: colourOf(selected) ?? color.accent }} />
              <span style={{ fontFamily: font.mono, fontSize: 12 }}>{selected}</span>
              <button type="button" onClick={() => setSelected(null)} style={{ marginLeft: 'auto', background: 'none', border: 'none', color: white(0.6), fontSize: 16, cursor: 'pointer' }}>
                ×
              </button>
            </div>
            <div style={{ fontFamily: font.mono, fontSize: 10, color: white(0.45), margin: '8px 0 6px' }}>тематический профиль</div>
            {(result.channelTopics?.[selected] ?? []).length === 0 ? (
              <div style={{ fontSize: 12, color: white(0.5) }}>нет данных по темам</div>
            ) : (
              (result.channelTopics?.[selected] ?? []).map((topic, i) => {
                const pct = Math.round(topic.weight * 100);
                return (
                  <div key={`${topic.name}${i}`} data-atlas-topic style={{ marginBottom: 7 }}>
                    <div style={{ display: 'flex', fontSize: 12 }}>
                      <span style={{ color: white(0.85) }}>{topic.name}</span>
                      <span style={{ marginLeft: 'auto', fontFamily: font.mono, color: color.accentLight }}>{pct}%</span>
                    </div>
                    <div style={{ marginTop: 3, height: 4, borderRadius: 2, background: white(0.06) }}>
                      <div style={{ width: `${Math.max(0, Math.min(100, pct))}%`, height: 4, borderRadius: 2, background: colourOf(selected) ?? color.accent }} />
                    </div>
                  </div>
                );
              })
            )}
          </div>
        )}

        {hovered && hoverDot && (
          <div
            data-atlas-tooltip
            style={{
              position: 'absolute',
              ...(() => {
                const a = tooltipAnchor(hoverDot.px, hoverDot.py, size.width);
                return { left: a.left, top: a.top };
              })(),
              width: 252,
              transform: 'translate(-50%, -126%)',
              background: tint(bg.window, 0.96),
              border: `1px solid ${white(0.08)}`,
              borderRadius: 9,
              padding: '9px 11px',
              pointerEvents: 'none',
              zIndex: 6,
            }}
          >
            <div style={{ display: 'flex', alignItems: 'center', gap: 7 }}>
              <span style={{ width: 8, height: 8, borderRadius: '50%', background: colourOf(hovered.channel) ?? color.accent }} />
              <span style={{ fontFamily: font.mono, fontSize: 11, color: white(0.8) }}>{hovered.channel}</span>
            </div>
            <div data-atlas-tooltip-text style={{ marginTop: 6, fontSize: 12, lineHeight: 1.4, color: white(0.85), maxHeight: 150, overflow: 'hidden', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>
              {texts.get(postKey(hovered.channel, hovered.rawId)) ?? hovered.text ?? ''}
            </div>
            <div style={{ marginTop: 7, display: 'flex', gap: 10, fontFamily: font.mono, fontSize: 10, color: white(0.45) }}>
              <span>{atlasCompact(hovered.views)} просм.</span>
              {hovered.topic && <span style={{ color: color.accent }}>{hovered.topic}</span>}
              <span style={{ marginLeft: 'auto' }}>{atlasDate(hovered.date ?? hovered.ts)}</span>
            </div>
          </div>
        )}

        {result && (
          <>
            <div style={{ position: 'absolute', left: 0, right: rightFree, bottom: 0, height: 150, background: `linear-gradient(to top, ${tint(bg.mapEdge, 0.95)}, ${tint(bg.mapEdge, 0)})`, pointerEvents: 'none' }} />
            <div
              data-atlas-composer
              onMouseDown={(e) => e.stopPropagation()}
              onClick={(e) => e.stopPropagation()}
              style={{ position: 'absolute', left: 0, right: rightFree, bottom: 24, display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 10, cursor: 'default', animation: 'korvane-atlas-rise 0.25s ease-out' }}
            >
              {!resultsShown && (
                <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', justifyContent: 'center' }}>
                  {SUGGESTIONS.map((s) => (
                    <button
                      key={s}
                      type="button"
                      data-atlas-chip
                      onClick={() => {
                        setInput(s);
                        runSearch(s);
                      }}
                      style={{ padding: '6px 12px', borderRadius: 14, border: `1px solid ${white(0.1)}`, background: tint(bg.column, 0.9), color: white(0.75), fontSize: 12, cursor: 'pointer' }}
                    >
                      {s}
                    </button>
                  ))}
                </div>
              )}
              <div
                style={{
                  width: 'min(640px, 88%)',
                  boxSizing: 'border-box',
                  display: 'flex',
                  alignItems: 'center',
                  gap: 10,
                  padding: '8px 8px 8px 16px',
                  borderRadius: 16,
                  background: tint(bg.column, 0.96),
                  border: `1px solid ${resultsShown ? tint(color.accent, 0.28) : white(0.1)}`,
                }}
              >
                <span style={{ color: white(0.45), fontSize: 16 }}>⌕</span>
                <input
                  data-atlas-input
                  value={input}
                  placeholder="Опишите тему — найду похожие каналы и посты"
                  onInput={(e) => setInput((e.target as HTMLInputElement).value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') runSearch((e.target as HTMLInputElement).value);
                  }}
                  style={{ flex: 1, minWidth: 0, background: 'none', border: 'none', outline: 'none', color: white(0.92), fontSize: 14, fontFamily: font.ui }}
                />
                {effectiveHyde && <span style={{ fontFamily: font.mono, fontSize: 10, padding: '3px 7px', borderRadius: 6, background: tint(color.accent, 0.12), color: color.accentLight }}>HyDE ON</span>}
                <button
                  type="button"
                  data-atlas-send
                  onClick={() => runSearch(input)}
                  style={{ width: 36, height: 36, borderRadius: 10, border: 'none', background: color.accent, color: color.onAccent, fontSize: 16, fontWeight: 700, cursor: 'pointer' }}
                >
                  {running ? '…' : '↑'}
                </button>
              </div>
            </div>
          </>
        )}

        {resultsShown && search && (
          <div onMouseDown={(e) => e.stopPropagation()} onClick={(e) => e.stopPropagation()} style={{ cursor: 'default' }}>
            <ResultsDrawer
              query={query}
              hyde={effectiveHyde}
              channels={search.channels}
              posts={search.posts}
              colourOf={colourOf}
              topicsOf={(h) => (result?.channelTopics?.[h] ?? []).map((t) => t.name)}
              onHover={setHoverChannel}
              onClose={closeResults}
            />
          </div>
        )}
      </div>
    </div>
  );
}
