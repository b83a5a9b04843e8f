// The summed daily views of every channel carrying one tag, from the post caches only.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ChannelRecord } from '../../foundation/types';
import type { PostCache } from '../data/types';
import { bg, color, font, tint, white } from '../../foundation/theme';
import { formatCount } from '../../i18n';
import { Button, Segmented } from '../../foundation/controls';
import { SCREEN_HEADER } from '../ads/look';
import { BarChart } from '../charts/BarChart';
import { GROUP_RANGES, getGroupAxisLabels, getGroupDays, getGroupMembers, getGroupSeries, type GroupRange } from './groupSeries';
import { useGroupCaches } from './useGroupCaches';

export interface TagGroupViewProps {
  /** Every channel of the list; the members are those carrying the tag. */
  channels: readonly ChannelRecord[];
  /** The tag picked in the sidebar. */
  tag: string;
  /** Selects a channel in the channel view (which closes this view). */
  onSelectChannel: (handle: string) => void;
  /** Clears the tag and returns to the dashboard. */
  onClose: () => void;
  /** Reads one member's post cache (null when it has none). */
  readCache: (handle: string) => Promise<PostCache | null>;
}

const MONO = font.mono;
const RANGE_SEGMENTS = GROUP_RANGES.map((key) => ({ value: key, label: key.toUpperCase() }));
const PLACEHOLDER = {
  flex: 1,
  minHeight: 200,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  textAlign: 'center',
  padding: 20,
  borderRadius: 8,
  background: white(0.02),
  border: `1px solid ${white(0.05)}`,
  fontFamily: MONO,
  fontSize: 11,
  color: white(0.5),
} as const;

/** The tag group view. */
export function TagGroupView({ channels, tag, onSelectChannel, onClose, readCache }: TagGroupViewProps) {
  const [range, setRange] = useState<GroupRange>('30d');
  const members = useMemo(() => getGroupMembers(channels, tag), [channels, tag]);
  const { caches, loading } = useGroupCaches(useMemo(() => members.map((m) => m.handle), [members]), readCache);
  const days = getGroupDays(range);
  const group = useMemo(() => getGroupSeries(members, caches, days, Date.now()), [members, caches, days]);
  const labels = useMemo(() => getGroupAxisLabels(days, Date.now()), [days]);
  const n = members.length;

  let body;
  if (loading) body = <div style={PLACEHOLDER}>Loading group caches…</div>;
  else if (group.series.some((v) => v > 0)) body = <SizedBarChart series={group.series} labels={labels} />;
  else
    body = (
      <div style={PLACEHOLDER}>
        {group.cached.size === 0
          ? 'No cached posts for this group yet — open each channel to populate, then come back.'
          : 'No posts in the selected window. Try a wider range.'}
      </div>
    );

  return (
    <div data-testid="tag-group-view" style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0, background: bg.window, fontFamily: font.ui }}>
      <div style={SCREEN_HEADER}>
        <div style={{ minWidth: 0 }}>
          <div style={{ fontSize: 14, fontWeight: 600, color: white(1) }}>#{tag}</div>
          <div style={{ fontFamily: MONO, fontSize: 10.5, color: white(0.5), whiteSpace: 'nowrap' }}>
            {n}
            {n === 1 ? ' channel' : ' channels'}
            {group.total > 0 ? ` · ${formatCount(group.total)} views in window` : ''}
          </div>
        </div>
        <Segmented dataKey="range" options={RANGE_SEGMENTS} value={range} onChange={setRange} placement={{ marginLeft: 'auto' }} />
        <Button kind="plain" size="bar" title="Back to channel dashboard" onClick={onClose}>
          Close group
        </Button>
      </div>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, padding: '10px 18px', borderBottom: `1px solid ${white(0.06)}`, flexShrink: 0 }}>
        {n === 0 ? (
          <span style={{ fontFamily: MONO, fontSize: 11, color: white(0.45) }}>No channels match this tag.</span>
        ) : (
          members.map((m) => {
            const lit = group.withData.has(m.handle);
            return (
              <button
                key={m.handle}
                type="button"
                data-handle={m.handle}
                data-has-data={lit}
                title={lit ? `Open ${m.handle}` : `Open ${m.handle} to populate its cache`}
                onClick={() => onSelectChannel(m.handle)}
                style={{
                  padding: '4px 10px',
                  borderRadius: 999,
                  cursor: 'pointer',
                  fontFamily: font.ui,
                  fontSize: 11.5,
                  background: lit ? tint(color.accent, 0.08) : white(0.04),
                  border: `1px solid ${lit ? tint(color.accent, 0.3) : white(0.1)}`,
                  color: lit ? color.accentLight : white(0.7),
                }}
              >
                {m.name || m.handle}
                {!lit && !loading && <span style={{ marginLeft: 6, fontSize: 10, color: white(0.4) }}>· no cache</span>}
              </button>
            );
          })
        )}
      </div>
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column', gap: 12, padding: 18, overflow: 'auto' }}>
        <div style={{ fontFamily: MONO, fontSize: 9.5, textTransform: 'uppercase', letterSpacing: 0.6, color: white(0.45) }}>
          Daily post views · sum across group · last {range}
        </div>
        {body}
        <div style={{ fontFamily: MONO, fontSize: 9.5, color: white(0.35) }}>
          Showing cached posts only · last 500 per channel · Cmd-Refresh inside a channel to deepen its history.
        </div>
      </div>
    </div>
  );
}

/** The group's bar chart, sized to its box once the box is measured. */
function SizedBarChart({ series, labels }: { series: number[]; labels: { start: string; middle?: string; end: string } }) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 600, height: 280 });
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      if (width > 0 && height > 0) setSize({ width: Math.max(320, Math.floor(width)), height: Math.max(200, Math.floor(height)) });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    // The drawing is taken out of the flow so that its size never feeds back into the box's.
    <div ref={box} data-chart-box style={{ position: 'relative', flex: 1, minHeight: 200, minWidth: 320, overflow: 'hidden' }}>
      <div style={{ position: 'absolute', left: 0, top: 0 }}>
        <BarChart values={series} width={size.width} height={size.height} axisLabel="views" startLabel={labels.start} midLabel={labels.middle} endLabel={labels.end} />
      </div>
    </div>
  );
}
