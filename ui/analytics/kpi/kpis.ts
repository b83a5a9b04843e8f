// The six key figures of the strip.
import type { ChannelRecord } from '../../foundation/types';
import type { PostRecord } from '../data/types';
import { kpiSeries, postsHistogram, sparkSource } from './series';
import { absoluteChange, rangeWindows, relativeChange, windowFigures } from './windows';
import { color, white } from '../../foundation/theme';

/** One figure of the strip. */
export interface KpiItem {
  /** Text-table key of the label. */
  labelKey: string;
  /** Placeholders of the label. */
  labelParams?: Record<string, string>;
  value: string;
  delta: string;
  spark: number[];
}

/** What the strip is computed from. */
export interface KpiInput {
  posts: readonly PostRecord[];
  range: string;
  /** Subscriber count of the channel view (0 when unknown). */
  subs: number;
  channel: Pick<ChannelRecord, 'subs' | 'delta'> | null;
  now: number;
  /** The compact count format. */
  formatCount: (n: number) => string;
}

function subsDelta(channel: KpiInput['channel']): string {
  const d = channel?.delta;
  return typeof d === 'string' && d !== '' ? d : '—';
}

/** The six KPI items, always in the strip's order. */
export function computeKpis({ posts, range, subs, channel, now, formatCount }: KpiInput): KpiItem[] {
  const postsLabel = { labelKey: 'kpi.postsRanged', labelParams: { range } };
  if (posts.length === 0) {
    const recordSubs = typeof channel?.subs === 'number' ? channel.subs : 0;
    return [
      { labelKey: 'kpi.subscribers', value: formatCount(recordSubs), delta: subsDelta(channel), spark: [] },
      { labelKey: 'kpi.avgPostViews', value: '0', delta: '—', spark: [] },
      { labelKey: 'kpi.engagementRate', value: '0%', delta: '—', spark: [] },
      { labelKey: 'kpi.shareRate', value: '0%', delta: '—', spark: [] },
      { labelKey: 'kpi.reactionsPerPost', value: '0', delta: '—', spark: [] },
      { ...postsLabel, value: '0', delta: '—', spark: [] },
    ];
  }
  const isAll = range === 'all';
  const { current, previous } = rangeWindows(posts, range, now);
  const cur = windowFigures(current, subs);
  const prev = windowFigures(previous, subs);
  const series = kpiSeries(sparkSource(current, posts), subs);
  return [
    { labelKey: 'kpi.subscribers', value: formatCount(subs), delta: subsDelta(channel), spark: series.views },
    { labelKey: 'kpi.avgPostViews', value: formatCount(Math.round(cur.meanViews)), delta: relativeChange(cur.meanViews, prev.meanViews, isAll), spark: series.views },
    { labelKey: 'kpi.engagementRate', value: `${cur.engagement.toFixed(2)}%`, delta: relativeChange(cur.engagement, prev.engagement, isAll), spark: series.reach },
    { labelKey: 'kpi.shareRate', value: `${cur.share.toFixed(2)}%`, delta: relativeChange(cur.share, prev.share, isAll), spark: series.share },
    { labelKey: 'kpi.reactionsPerPost', value: formatCount(Math.round(cur.meanReactions)), delta: relativeChange(cur.meanReactions, prev.meanReactions, isAll), spark: series.reactions },
    { ...postsLabel, value: String(cur.count), delta: absoluteChange(cur.count, prev.count, isAll), spark: postsHistogram(current, range, now) },
  ];
}

/** Colour of a delta text: dim for "—", red for a decrease, green otherwise. */
export function deltaColor(delta: string): string {
  if (delta === '—') return white(0.4);
  if (delta.startsWith('-') || delta.startsWith('\u2212')) return color.badText;
  return color.good;
}
