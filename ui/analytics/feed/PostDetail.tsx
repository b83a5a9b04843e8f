// One post in full: text, media, counters, its view curve and how it ranks.
import { useEffect, useState } from 'preact/hooks';
import type { ChannelRecord } from '../../foundation/types';
import { color, font, tint, white } from '../../foundation/theme';
import { formatCount } from '../../i18n';
import { AreaChart } from '../charts/LineChart';
import type { PostRecord } from '../data/types';
import { MediaBlock } from '../shared/MediaBlock';
import { publicPostLink } from '../shared/postLink';
import { viewsBenchmark } from './benchmark';

export interface PostDetailProps {
  /** The post shown. */
  post: PostRecord;
  /** Its channel. */
  channel: Pick<ChannelRecord, 'handle' | 'name'>;
  /** Posts the benchmark ranks it against. */
  comparison: readonly PostRecord[];
  /** Whether the account may read per-post statistics. */
  canViewStats: boolean;
  /** `get_message_stats` of the engine client. */
  getMessageStats?: (handle: string, messageId: number) => Promise<unknown>;
  /** Closes the panel; no back button without it. */
  onClose?: () => void;
  /** Opens an address in the system browser (the page bridge's, handed down); no link opens without it. */
  openExternal?: (url: string) => unknown;
}

type CurveState = { status: 'loading' } | { status: 'loaded'; points: number[] } | { status: 'unavailable' };

const cellLabel = { font: `9.5px ${font.mono}`, textTransform: 'uppercase' as const, color: white(0.4) };
const cellValue = { font: `500 19px ${font.mono}`, color: white(1), margin: '4px 0 2px' };
const cellSub = { font: `10.5px ${font.mono}`, color: white(0.5) };

function useViewCurve(post: PostRecord, handle: string, canViewStats: boolean, fetch: PostDetailProps['getMessageStats']): CurveState {
  const [state, setState] = useState<CurveState>({ status: 'loading' });
  useEffect(() => {
    if (!canViewStats || !handle || !fetch) return;
    let current = true;
    setState({ status: 'loading' });
    fetch(handle, post.rawId).then(
      (a) => {
        if (!current) return;
        const answer = a as { available?: unknown; points?: unknown } | null;
        const ok = answer && answer.available === true && Array.isArray(answer.points) && answer.points.length > 0;
        setState(ok ? { status: 'loaded', points: answer.points as number[] } : { status: 'unavailable' });
      },
      () => current && setState({ status: 'unavailable' }),
    );
    return () => {
      current = false;
    };
  }, [post.rawId, handle, canViewStats]);
  return state;
}

export function PostDetail({ post, channel, comparison, canViewStats, getMessageStats, onClose, openExternal }: PostDetailProps) {
  const curve = useViewCurve(post, channel.handle, canViewStats, getMessageStats);
  const bench = viewsBenchmark(post, comparison);
  const link = publicPostLink(channel.handle, post.rawId);
  const open = () => {
    if (!link) return;
    openExternal?.(link);
  };
  const cells = [
    { label: 'Total views', value: post.views, sub: post.viewsDelta, color: post.viewsDelta.startsWith('+') ? color.accent : undefined },
    { label: 'Reactions', value: post.reactions, sub: `ER ${post.er}%` },
    { label: 'Forwards', value: post.forwards, sub: `SR ${post.sr}%` },
    { label: 'Comments', value: post.comments, sub: post.comments > 0 ? '' : '—' },
  ];
  return (
    <div data-post-detail={post.rawId} style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '14px 20px', borderBottom: `1px solid ${white(0.06)}` }}>
        {onClose && (
          <button
            type="button"
            data-action="close-detail"
            onClick={onClose}
            style={{ width: 26, height: 26, borderRadius: 5, border: `1px solid ${white(0.1)}`, background: white(0.04), color: white(0.8), cursor: 'pointer' }}
          >
            ←
          </button>
        )}
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ font: `600 13px ${font.ui}`, color: white(1) }}>{`Post #${post.id} · ${channel.name}`}</div>
          <div style={{ font: `10.5px ${font.mono}`, color: white(0.5) }}>{`${channel.handle} · ${post.date}${post.pinned ? ' · pinned' : ''}`}</div>
        </div>
        <button
          type="button"
          data-action="open-telegram"
          disabled={!link}
          onClick={open}
          style={{ padding: '5px 12px', font: `500 11.5px ${font.ui}`, borderRadius: 5, border: `1px solid ${white(0.1)}`, background: white(0.04), color: white(0.85), cursor: link ? 'pointer' : 'default' }}
        >
          Open in Telegram ↗
        </button>
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: 20, display: 'flex', flexDirection: 'column', gap: 16 }}>
        <div style={{ padding: 16, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.06)}` }}>
          <div style={{ font: `14px/1.5 ${font.ui}`, color: white(0.92), whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>{post.text}</div>
          {post.media && (
            <div style={{ marginTop: 12 }}>
              <MediaBlock media={post.media} mediaPath={post.mediaPath} maxHeight={360} placeholderHeight={120} />
            </div>
          )}
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 10 }}>
          {cells.map((c) => (
            <div key={c.label} style={{ padding: 14, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.06)}` }}>
              <div style={cellLabel}>{c.label}</div>
              <div style={cellValue}>{formatCount(c.value)}</div>
              <div style={{ ...cellSub, color: c.color ?? cellSub.color }}>{c.sub}</div>
            </div>
          ))}
        </div>
        {canViewStats && (
          <div>
            <div style={{ ...cellLabel, marginBottom: 8 }}>View curve · since publish</div>
            <div data-view-curve={curve.status} style={{ padding: 10, borderRadius: 8, border: `1px solid ${white(0.06)}`, background: white(0.02) }}>
              {curve.status === 'loaded' ? (
                <AreaChart values={curve.points} width={660} height={150} axisLabel="views" />
              ) : (
                <div style={{ height: 150, display: 'flex', alignItems: 'center', justifyContent: 'center', font: `11px ${font.mono}`, color: white(0.5) }}>
                  {curve.status === 'loading' ? 'Loading view curve…' : 'Stats unavailable for this post.'}
                </div>
              )}
            </div>
          </div>
        )}
        {bench && (
          <div data-benchmark style={{ padding: 14, borderRadius: 8, background: tint(color.accent, 0.05), border: `1px solid ${tint(color.accent, 0.18)}` }}>
            <div style={{ font: `9.5px ${font.mono}`, textTransform: 'uppercase', color: color.accent, marginBottom: 6 }}>Benchmark</div>
            <div style={{ font: `13px/1.5 ${font.ui}`, color: white(0.85) }}>
              This post is in the <b style={{ color: color.accentLight, fontWeight: 600 }}>{`top ${bench.pct}%`}</b> by views across the last{' '}
              <b style={{ color: color.accentLight, fontWeight: 600 }}>{bench.n}</b> loaded posts.
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
