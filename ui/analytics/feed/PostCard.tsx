// One post of the feed: author line, text, media and counters.
import { ensureStyle } from '../../foundation/style/globalStyle';
import type { ChannelRecord } from '../../foundation/types';
import { color, font, roomBelowCut, tint, white } from '../../foundation/theme';
import { formatCount } from '../../i18n';
import { Sparkline } from '../charts/Sparkline';
import type { PostRecord } from '../data/types';
import { ChannelAvatar } from '../shared/ChannelAvatar';
import { MetricIcon, type IconName } from '../shared/icons';
import { MediaBlock } from '../shared/MediaBlock';
import type { PostStats } from './statsQueue';
import { pressable } from '../../foundation/focus';

export interface PostCardProps {
  post: PostRecord;
  /** The channel the post belongs to. */
  channel: Pick<ChannelRecord, 'handle' | 'name'>;
  /** Whether a view-curve column is shown. */
  withStats: boolean;
  /** The post's view curve, once known. */
  stats?: PostStats;
  /** Opens the post detail; the card is not clickable without it. */
  onOpen?: (post: PostRecord) => void;
}

function Metric({ icon, caption, value, sub, subColor }: { icon: IconName; caption: string; value: number; sub?: string; subColor?: string }) {
  return (
    <div style={{ minWidth: 0 }}>
      <div title={caption} style={{ display: 'flex', alignItems: 'center', gap: 5, font: `9.5px ${font.mono}`, letterSpacing: 0.6, textTransform: 'uppercase', color: white(0.45), minWidth: 0 }}>
        <MetricIcon name={icon} />
        {/* A narrow card cuts a caption with an ellipsis; the tooltip holds it whole. */}
        <span style={{ minWidth: 0, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>{caption}</span>
      </div>
      <div style={{ font: `14px ${font.mono}`, color: white(1), marginTop: 3 }}>{formatCount(value)}</div>
      {sub !== undefined && <div style={{ font: `10px ${font.mono}`, color: subColor ?? white(0.45), marginTop: 1 }}>{sub}</div>}
    </div>
  );
}

/**
 * A card too narrow for four figures side by side (the smallest window) puts
 * them in two rows of two, so every caption stays whole.
 */
function ensureNarrowCardStyle() {
  ensureStyle(
    'post-card',
    '[data-post-body]{container-type:inline-size}@container (max-width: 340px){[data-metrics]{grid-template-columns:1fr 1fr!important}}',
  );
}

export function PostCard({ post, channel, withStats, stats, onOpen }: PostCardProps) {
  ensureNarrowCardStyle();
  const curve = Array.isArray(stats) && stats.length > 0 ? stats : null;
  return (
    <article
      data-msg-id={post.rawId}
      aria-label={`${channel.name} · ${post.time}`}
      {...(onOpen ? pressable(() => onOpen(post)) : {})}
      style={{
        padding: '14px 18px',
        borderBottom: `1px solid ${white(0.05)}`,
        display: 'grid',
        gridTemplateColumns: '28px 1fr',
        gap: 12,
        cursor: onOpen ? 'pointer' : 'default',
      }}
    >
      <ChannelAvatar name={channel.name} size={28} />
      <div data-post-body style={{ minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'baseline', gap: 6, whiteSpace: 'nowrap' }}>
          {/* When the line is full the handle gives way first, then the name. */}
          <span title={channel.name} style={{ font: `600 13px ${font.ui}`, color: white(1), overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 48, flexShrink: 1 }}>{channel.name}</span>
          <span title={channel.handle} style={{ font: `10.5px ${font.mono}`, color: white(0.4), overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0, flexShrink: 100, ...roomBelowCut }}>{channel.handle}</span>
          <span style={{ color: white(0.3), flexShrink: 0 }}>·</span>
          <span style={{ font: `10.5px ${font.mono}`, color: white(0.45), flexShrink: 0 }}>{post.time}</span>
          {post.pinned && (
            <span
              style={{
                marginLeft: 'auto',
                font: `9px ${font.mono}`,
                padding: '1px 5px',
                borderRadius: 3,
                background: tint(color.warning, 0.12),
                color: color.warning,
                border: `1px solid ${tint(color.warning, 0.25)}`,
              }}
            >
              PINNED
            </span>
          )}
        </div>
        <div style={{ font: `13.5px/1.45 ${font.ui}`, color: white(0.88), whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', marginTop: 4 }}>{post.text}</div>
        {post.media && (
          <div style={{ marginTop: 10 }}>
            <MediaBlock media={post.media} mediaPath={post.mediaPath} />
          </div>
        )}
        <div
          data-metrics
          style={{
            marginTop: 12,
            paddingTop: 10,
            borderTop: `1px dashed ${white(0.06)}`,
            display: 'grid',
            gridTemplateColumns: withStats ? '1fr 1fr 1fr 1fr 96px' : '1fr 1fr 1fr 1fr',
            gap: 12,
          }}
        >
          <Metric icon="eye" caption="views" value={post.views} sub={post.viewsDelta} subColor={post.viewsDelta.startsWith('+') ? color.good : color.badText} />
          <Metric icon="heart" caption="reactions" value={post.reactions} sub={`ER ${post.er}%`} />
          <Metric icon="forward" caption="forwards" value={post.forwards} sub={`SR ${post.sr}%`} />
          <Metric icon="comment" caption="comments" value={post.comments} />
          {withStats && (
            <div data-view-curve={curve ? 'drawn' : 'empty'}>
              <div style={{ font: `9px ${font.mono}`, textTransform: 'uppercase', color: white(0.4), marginBottom: 4 }}>view curve</div>
              {curve ? <Sparkline values={curve} width={96} height={22} /> : <div style={{ width: 96, height: 22, borderRadius: 3, background: white(0.03) }} />}
            </div>
          )}
        </div>
      </div>
    </article>
  );
}
