// The network map: channels as circles sized by subscribers (SVG, each one
// focusable and labelled), links as lines weighted by forwards + mentions on a
// canvas below them, laid out by d3-force; dragged to pan, wheeled to zoom as
// the atlas is, and a channel's links picked out while the pointer (or the
// keyboard focus) is on it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { bg, color, font, white } from '../../foundation/theme';
import { formatCount, t } from '../../i18n';
import { FIRST_FRAME_TICKS, TICKS_PER_FRAME, drawEdges, labelledKeys, neighbourhood, networkSimulation, toScreen, weightFloor } from './networkLayout';
import type { SourcesEvent, SourcesState } from './sourcesState';
import type { NetworkAnswer } from './types';

export interface NetworkMapProps {
  network: NetworkAnswer;
  state: SourcesState;
  dispatch: (event: SourcesEvent) => void;
}

export function NetworkMap({ network, state, dispatch }: NetworkMapProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const simulation = useMemo(() => networkSimulation(network), [network]);
  const [layout, setLayout] = useState(() => simulation.advance(FIRST_FRAME_TICKS));
  // A new network starts over; then the layout settles a few steps per frame.
  useEffect(() => {
    let frame = 0;
    const step = () => {
      setLayout(simulation.advance(TICKS_PER_FRAME));
      if (!simulation.settled()) frame = requestAnimationFrame(step);
    };
    setLayout(simulation.advance(FIRST_FRAME_TICKS));
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [simulation]);
  const near = useMemo(() => neighbourhood(network.edges, state.hover), [network, state.hover]);
  const labelled = useMemo(() => labelledKeys(network.nodes), [network]);
  const settlingFloor = useMemo(() => weightFloor(network.edges), [network]);
  const { size, view } = state;

  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => dispatch({ type: 'resize', width: el.clientWidth, height: el.clientHeight });
    if (typeof ResizeObserver === 'undefined') {
      measure();
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    // The observer's first report comes after this frame's layout: measuring
    // here would force that layout in the middle of the map's first frame.
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // The wheel zooms around the pointer; the page itself never scrolls.
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      dispatch({ type: 'zoom', deltaY: e.deltaY, px: e.clientX - r.left, py: e.clientY - r.top });
    };
    el.addEventListener('wheel', wheel, { passive: false });
    return () => el.removeEventListener('wheel', wheel);
  }, []);

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    dispatch({ type: 'grab', x: e.clientX, y: e.clientY });
    const move = (m: MouseEvent) => dispatch({ type: 'dragTo', x: m.clientX, y: m.clientY });
    const up = () => {
      dispatch({ type: 'release' });
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const origin = toScreen(0, 0, size.width, size.height, view);
  const transform = `translate(${origin.x} ${origin.y}) scale(${origin.k || 1})`;
  const lit = state.hover !== null;
  const hovered = lit ? layout.nodes.find((n) => n.key === state.hover) : undefined;

  // The edges, drawn before the frame is shown, each time the layout, the view or the pointed channel changes.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !size.width || !size.height) return;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(size.width * ratio)) canvas.width = Math.round(size.width * ratio);
    if (canvas.height !== Math.round(size.height * ratio)) canvas.height = Math.round(size.height * ratio);
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, size.width, size.height);
    // While the layout settles, the heaviest links only; all of them at rest or with a channel pointed at.
    const minWeight = lit || simulation.settled() ? 0 : settlingFloor;
    drawEdges(ctx, layout.edges, { origin, lit: lit ? near.edges : null, plain: white(0.5), picked: color.accent, minWeight });
  }, [layout, size.width, size.height, view, near, lit]);

  return (
    <div
      ref={areaRef}
      data-network-map
      onMouseDown={onMouseDown}
      style={{
        position: 'relative',
        flex: 1,
        minHeight: 0,
        overflow: 'hidden',
        cursor: state.drag ? 'grabbing' : 'grab',
        background: `radial-gradient(120% 120% at 50% 42%, ${bg.mapCentre} 0%, ${bg.mapMiddle} 70%, ${bg.mapEdge} 100%)`,
        userSelect: 'none',
      }}
    >
      {layout.nodes.length === 0 ? (
        <div data-network-empty style={{ position: 'absolute', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', color: white(0.6), fontSize: 13 }}>
          {t('sources.network.empty')}
        </div>
      ) : (
        <>
          <canvas
            ref={canvasRef}
            data-edges={layout.edges.length}
            data-lit-edges={lit ? [...near.edges].map((i) => `${layout.edges[i].from}>${layout.edges[i].to}`).join(' ') : undefined}
            style={{ position: 'absolute', inset: 0, width: size.width, height: size.height }}
          />
          <svg width={size.width} height={size.height} style={{ position: 'absolute', inset: 0 }} role="img" aria-label={t('sources.tab.network')}>
            <g transform={transform}>
              {layout.nodes.map((n) => {
                const dim = lit && !near.nodes.has(n.key);
                const label = n.title ?? n.handle ?? n.key;
                return (
                  <g
                    key={n.key}
                    data-node={n.key}
                    // SVG's attribute names are case-sensitive: "tabIndex" would not make it focusable.
                    tabindex={0}
                    aria-label={label}
                    onMouseEnter={() => dispatch({ type: 'hover', key: n.key })}
                    onMouseLeave={() => dispatch({ type: 'hover', key: null })}
                    onFocus={() => dispatch({ type: 'hover', key: n.key })}
                    onBlur={() => dispatch({ type: 'hover', key: null })}
                    style={{ cursor: 'pointer', opacity: dim ? 0.25 : 1 }}
                  >
                    <circle cx={n.x} cy={n.y} r={n.r} fill={n.tracked ? color.info : white(0.35)} fill-opacity={0.85} stroke={state.hover === n.key ? color.accent : bg.window} stroke-width={1.2} />
                    {(labelled.has(n.key) || state.hover === n.key) && (
                      <text x={n.x} y={n.y + n.r + 11} text-anchor="middle" fill={white(0.8)} font-size={10} font-family={font.ui} style={{ pointerEvents: 'none' }}>
                        {label}
                      </text>
                    )}
                  </g>
                );
              })}
            </g>
          </svg>
        </>
      )}
      {hovered && (
        <div data-network-card style={{ position: 'absolute', left: 16, bottom: 16, padding: '8px 12px', borderRadius: 8, background: bg.floating, border: `1px solid ${white(0.1)}`, font: `12px ${font.ui}`, color: white(0.85), pointerEvents: 'none' }}>
          <div style={{ fontWeight: 600 }}>{hovered.title ?? hovered.handle ?? hovered.key}</div>
          <div style={{ font: `10.5px ${font.mono}`, color: white(0.5) }}>
            {hovered.handle ?? hovered.key}
            {hovered.subs !== null ? ` · ${formatCount(hovered.subs)}` : ''}
          </div>
        </div>
      )}
    </div>
  );
}
