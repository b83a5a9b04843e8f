// The map area: the dots on one canvas, the labels and centroids above them,
// pan by dragging, zoom by the wheel, and the phase or error while there is no
// map. The panels drawn over the map come in as children.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { bg, color, white } from '../../foundation/theme';
import type { AtlasEvent, AtlasState } from './atlasState';
import { drawDots, drawOrder, groupDots, growDots, layDots, type LaidDot } from './dots';
import { hitTest } from './geometry';
import { MapMarks } from './MapMarks';
import { phaseText, type AtlasPhase } from './phase';
import { resultsShown } from './atlasState';

export interface AtlasMapProps {
  state: AtlasState;
  dispatch: (event: AtlasEvent) => void;
  colourOf: (handle: string) => string | null;
  /** What the engine is busy with while the map loads. */
  phase: AtlasPhase;
  children?: ComponentChildren;
}

export function AtlasMap({ state, dispatch, colourOf, phase, children }: AtlasMapProps) {
  const { result, error, size, view } = state;
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);

  // A map that grows page by page keeps the dots it has laid out: the points
  // added lie within the first ones' extent, so those do not move.
  const laid = useRef<{ map: string | undefined; dots: LaidDot[] } | null>(null);
  const dots = useMemo(() => {
    if (!result) return [];
    const prev = laid.current;
    const grown = prev && prev.map !== undefined && prev.map === result.map ? growDots(prev.dots, result.points, result.channels) : null;
    const out = grown ?? layDots(result.points, result.channels);
    laid.current = { map: result.map, dots: out };
    return out;
  }, [result]);
  /** What the canvas shows: drawn under which look, and how many dots of the map. */
  const drawn = useRef<{ canvas: HTMLCanvasElement; look: string; count: number } | null>(null);
  const matches = resultsShown(state) ? state.search!.matches : null;
  const groups = useMemo(() => (result ? groupDots(dots, result.points, matches, state.hoverChannel) : []), [dots, matches, state.hoverChannel]);
  const order = useMemo(() => drawOrder(groups), [groups]);

  // The map area's size, for the canvas and the hit test.
  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => dispatch({ type: 'resize', width: el.clientWidth, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [result !== null]);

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
      // Dots added to a map drawn in its plain look go on top of what is
      // drawn; anything else draws every dot afresh.
      const look = matches || state.hoverChannel ? null : `${result.map}|${size.width}x${size.height}|${ratio}|${view.s},${view.x},${view.y}|${state.layerKey}`;
      const before = drawn.current;
      if (look && before && before.canvas === canvas && before.look === look && before.count <= dots.length) {
        drawDots(ctx, groupDots(dots.slice(before.count), result.points, null, null), result.channels.length, size.width, size.height, view);
      } else {
        ctx.clearRect(0, 0, size.width, size.height);
        drawDots(ctx, groups, result.channels.length, size.width, size.height, view);
      }
      drawn.current = look ? { canvas, look, count: dots.length } : null;
    });
    return () => cancelAnimationFrame(frame);
  }, [groups, size, view, result, state.layerKey]);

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
  }, [result !== null]);

  const pointer = (e: MouseEvent) => {
    const r = areaRef.current!.getBoundingClientRect();
    return { px: e.clientX - r.left, py: e.clientY - r.top };
  };
  /** The index in `order` of the dot under the pointer, or -1. */
  const dotAt = (px: number, py: number) => hitTest(order, px, py, size.width, size.height, view);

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

  const onMouseMove = (e: MouseEvent) => {
    if (!result || state.drag) return;
    const { px, py } = pointer(e);
    const i = dotAt(px, py);
    dispatch({ type: 'pointAt', dot: i >= 0 ? { index: order[i].index, px, py } : null });
  };

  const onClick = (e: MouseEvent) => {
    let channel: string | null = null;
    if (result && !state.dragged) {
      const { px, py } = pointer(e);
      const i = dotAt(px, py);
      if (i >= 0) channel = result.points[order[i].index].channel;
    }
    dispatch({ type: 'mapClick', channel });
  };

  return (
    <div
      ref={areaRef}
      data-atlas-map
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseLeave={() => dispatch({ type: 'leaveMap' })}
      onClick={onClick}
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
      {result && (
        <div key={state.layerKey} style={{ position: 'absolute', inset: 0, animation: 'korvane-atlas-fade 0.35s ease-out' }}>
          <canvas ref={canvasRef} data-atlas-dots style={{ position: 'absolute', inset: 0, width: '100%', height: '100%' }} />
          <MapMarks result={result} state={state} dispatch={dispatch} colourOf={colourOf} />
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
      {children}
    </div>
  );
}
