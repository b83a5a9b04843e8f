// Full-width screen ranking the range's posts as paid-ad creatives.
import { useMemo, useState } from 'preact/hooks';
import type { ChannelRecord } from '../../foundation/types';
import { bg, color, font, tint, white } from '../../foundation/theme';
import { mediaSrc } from '../../foundation/bridge';
import { formatCount, useLang } from '../../i18n';
import type { PostRecord } from '../data/types';
import { getTextPreview, useListSelection, useSelectedRowInView } from '../top/useListSelection';
import {
  AD_SORTS,
  AD_WEIGHTS,
  getAdHeaderFigures,
  getAdScores,
  getExplanation,
  getReasonTags,
  getVerdict,
  sortAdPosts,
  type AdSort,
  type ScoredPost,
} from './adScore';
import { CURRENT_CHOICE, SCREEN_HEADER, VERDICT_COLORS } from './look';
import { Button, Segmented } from '../../foundation/controls';
import { ACCENTS } from '../header/refreshLook';
import { CLAMP_TWO_LINES, RankedPanes, RankedRow } from '../shared/RankedRow';
import { ScreenTitle } from '../shared/ScreenTitle';
import { publicPostLink } from '../shared/postLink';

export interface AdAssistantProps {
  /** The selected channel, its `subs` being the view's subscriber count. */
  channel: ChannelRecord;
  /** The dashboard's range key, shown in the count label. */
  range: string;
  /** The range's dated posts, most viewed first (the dashboard's top posts). */
  posts: readonly PostRecord[];
  /** Closes the screen and returns to the dashboard. */
  onClose: () => void;
  /** Opens an address in the system browser (the page bridge's, handed down); no link opens without it. */
  openExternal?: (url: string) => unknown;
}

const MONO = font.mono;

function VerdictBadge({ score, size }: { score: number; size: 'small' | 'large' }) {
  const { t } = useLang();
  const v = getVerdict(score);
  const c = VERDICT_COLORS[v];
  return (
    <span
      data-verdict={v}
      style={{
        fontFamily: MONO,
        fontSize: size === 'small' ? 8 : 10,
        padding: size === 'small' ? '2px 5px' : '4px 8px',
        textTransform: 'uppercase',
        letterSpacing: 0.5,
        borderRadius: 3,
        whiteSpace: 'nowrap',
        color: c.color,
        background: c.background,
        border: `1px solid ${c.border}`,
      }}
    >
      {t(`adAssistant.verdict.${v}`)}
    </span>
  );
}

/** The ad assistant screen. */
export function AdAssistant({ channel, range, posts, onClose, openExternal }: AdAssistantProps) {
  const { t } = useLang();
  const [order, setOrder] = useState<AdSort>('score');
  const scored = useMemo(() => getAdScores(posts), [posts]);
  const sorted = useMemo(() => sortAdPosts(scored, order), [scored, order]);
  const rows = useMemo(() => sorted.map((s) => s.post), [sorted]);
  const [selectedId, select] = useListSelection(rows);
  const selected = sorted.find((s) => s.post.rawId === selectedId);
  const listRef = useSelectedRowInView(order);
  const figures = useMemo(() => getAdHeaderFigures(posts), [posts]);

  return (
    <div data-testid="ad-assistant" style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0, background: bg.window, fontFamily: font.ui }}>
      <div style={SCREEN_HEADER}>
        <ScreenTitle title={t('adAssistant.title')} subtitle={`${channel.name} · ${t('adAssistant.countLabel', { count: posts.length, range })}`} onBack={onClose} />
        <Segmented
          look="limeBare"
          placement={{ marginLeft: 8 }}
          value="posts"
          onChange={() => {}}
          options={[
            { value: 'posts', label: t('adAssistant.tabPosts') },
            {
              value: 'channels',
              disabled: true,
              title: t('adAssistant.soon'),
              label: (
                <>
                  {t('adAssistant.tabChannels')}{' '}
                  <span style={{ fontFamily: MONO, fontSize: 8, padding: '1px 4px', borderRadius: 3, background: white(0.06), color: white(0.45), textTransform: 'uppercase' }}>
                    {t('adAssistant.soon')}
                  </span>
                </>
              ),
            },
          ]}
        />
        <div style={{ marginLeft: 'auto', display: 'flex', gap: 14, fontFamily: MONO, fontSize: 10.5, color: white(0.5), whiteSpace: 'nowrap' }}>
          <span>{t('adAssistant.avgReach', { v: formatCount(figures.avgReach) })}</span>
          <span>{t('adAssistant.avgSr', { v: figures.avgSr })}</span>
        </div>
      </div>
      <RankedPanes
        emptyText={sorted.length === 0 ? t('adAssistant.empty') : undefined}
        listWidth={400}
        listRef={listRef}
        detailScrolls
        list={
          <>
            <div style={{ position: 'sticky', top: 0, zIndex: 1, display: 'flex', alignItems: 'center', gap: 4, padding: '8px 14px', background: bg.column, borderBottom: `1px solid ${white(0.05)}` }}>
              <span style={{ fontFamily: MONO, fontSize: 9, textTransform: 'uppercase', letterSpacing: 0.6, color: white(0.4), marginRight: 6 }}>
                {t('adAssistant.sort')}
              </span>
              <Segmented look="limeBare" options={AD_SORTS.map((key) => ({ value: key, label: t(`adAssistant.sort.${key}`) }))} value={order} onChange={setOrder} />
            </div>
            {sorted.map((s, i) => (
              <AdRow key={s.post.id} scored={s} rank={i + 1} selected={s.post.rawId === selectedId} onSelect={() => select(s.post.rawId)} />
            ))}
          </>
        }
        detail={selected && <AdDetail scored={selected} handle={channel.handle} openExternal={openExternal} />}
      />
    </div>
  );
}

function AdRow({ scored, rank, selected, onSelect }: { scored: ScoredPost; rank: number; selected: boolean; onSelect: () => void }) {
  const { post, metrics } = scored;
  const meta = `${post.time} · ${formatCount(post.views ?? 0)} 👁 · ${formatCount(post.forwards ?? 0)} ↗ · SR ${post.sr}%`;
  return (
    <RankedRow
      // Three-digit ranks need more than 20 px; the score column gives the space back.
      columns="28px 34px minmax(0,1fr) auto"
      marks={{ 'data-raw-id': post.rawId, 'data-score': metrics.score, 'data-views': post.views }}
      // Rows brought into view must clear the sticky sort bar.
      scrollMarginTop={44}
      selected={selected}
      onSelect={onSelect}
    >
      <span style={{ fontFamily: MONO, fontSize: 10.5, color: selected ? CURRENT_CHOICE.color : white(0.45) }}>#{rank}</span>
      <span style={{ fontFamily: MONO, fontSize: 16, fontWeight: 600, color: VERDICT_COLORS[getVerdict(metrics.score)].color }}>{metrics.score}</span>
      <span style={{ minWidth: 0 }}>
        <span style={CLAMP_TWO_LINES}>{getTextPreview(post.text)}</span>
        <span title={meta} style={{ display: 'block', marginTop: 3, fontFamily: MONO, fontSize: 10, color: white(0.45), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          {meta}
        </span>
      </span>
      <VerdictBadge score={metrics.score} size="small" />
    </RankedRow>
  );
}

const BREAKDOWN = [
  ['viral', 'adAssistant.breakdown.viral'],
  ['reach', 'adAssistant.breakdown.reach'],
  ['react', 'adAssistant.breakdown.reactions'],
  ['recency', 'adAssistant.breakdown.recency'],
] as const;

function AdDetail({ scored, handle, openExternal }: { scored: ScoredPost; handle: string; openExternal?: (url: string) => unknown }) {
  const { t } = useLang();
  const { post, metrics } = scored;
  const verdict = VERDICT_COLORS[getVerdict(metrics.score)];
  const tags = getReasonTags(metrics);
  const link = publicPostLink(handle, post.rawId);
  const image = post.media && post.mediaPath ? mediaSrc(post.mediaPath) : '';
  const cell = (label: string, value: string) => (
    <div style={{ padding: 12, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.06)}` }}>
      <div style={{ fontFamily: MONO, fontSize: 9.5, textTransform: 'uppercase', letterSpacing: 0.6, color: white(0.4) }}>{label}</div>
      <div style={{ fontFamily: MONO, fontSize: 17, fontWeight: 500, color: white(1), marginTop: 4 }}>{value}</div>
    </div>
  );
  return (
    <div style={{ padding: 20, display: 'flex', flexDirection: 'column', gap: 16 }} data-detail-raw-id={post.rawId}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, fontFamily: MONO, fontSize: 10.5, color: white(0.5) }}>
        <span>
          {handle} · {post.date}
        </span>
        <Button
          kind={ACCENTS.ad}
          size="bar"
          placement={{ marginLeft: 'auto' }}
          onClick={() => {
            if (link) openExternal?.(link);
          }}
        >
          {t('adAssistant.openInTelegram')}
        </Button>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, flexWrap: 'wrap' }}>
        <span style={{ fontFamily: MONO, fontSize: 44, fontWeight: 700, lineHeight: 1, color: verdict.color }}>{metrics.score}</span>
        <span style={{ fontFamily: MONO, fontSize: 12, color: white(0.5) }}>/ 100 · {t('adAssistant.score')}</span>
        <VerdictBadge score={metrics.score} size="large" />
        {tags.map((tag) => (
          <span key={tag} style={{ fontFamily: MONO, fontSize: 10, padding: '4px 8px', borderRadius: 3, color: color.accentLight, background: tint(color.accent, 0.1), border: `1px solid ${tint(color.accent, 0.25)}` }}>
            {t(`adAssistant.reason.${tag}`)}
          </span>
        ))}
      </div>
      <div style={{ fontSize: 14, lineHeight: 1.5, color: white(0.92), whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>{post.text}</div>
      {image && <img src={image} alt="" style={{ maxHeight: 320, maxWidth: '100%', objectFit: 'contain', alignSelf: 'flex-start', borderRadius: 6 }} />}
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 10 }}>
        {cell(t('adAssistant.metric.views'), formatCount(post.views ?? 0))}
        {cell(t('adAssistant.metric.forwards'), formatCount(post.forwards ?? 0))}
        {cell(t('adAssistant.metric.reactions'), formatCount(post.reactions ?? 0))}
        {cell('SR', `${post.sr}%`)}
      </div>
      <div>
        <div style={{ fontFamily: MONO, fontSize: 9.5, textTransform: 'uppercase', letterSpacing: 0.6, color: white(0.45), marginBottom: 10 }}>
          {t('adAssistant.breakdown.title')}
        </div>
        {BREAKDOWN.map(([key, label]) => {
          const value = Math.round(metrics[key]);
          return (
            <div key={key} data-component={key} style={{ display: 'grid', gridTemplateColumns: '120px 1fr 70px', gap: 10, alignItems: 'center', marginBottom: 8, fontSize: 12, color: white(0.75) }}>
              <span>{t(label)}</span>
              <span style={{ height: 8, borderRadius: 4, background: white(0.06), overflow: 'hidden' }}>
                <span style={{ display: 'block', height: '100%', width: `${value}%`, background: color.accent }} />
              </span>
              <span style={{ fontFamily: MONO, fontSize: 11, color: white(0.7), textAlign: 'right' }}>
                {value} · {Math.round(AD_WEIGHTS[key] * 100)}%
              </span>
            </div>
          );
        })}
      </div>
      <div style={{ padding: 14, borderRadius: 8, background: tint(color.accent, 0.05), border: `1px solid ${tint(color.accent, 0.18)}` }}>
        <div style={{ fontFamily: MONO, fontSize: 9.5, textTransform: 'uppercase', letterSpacing: 0.6, color: color.accent, marginBottom: 6 }}>
          {t('adAssistant.why.title')}
        </div>
        <div style={{ fontSize: 13, lineHeight: 1.5, color: white(0.85) }}>{getExplanation(post, tags, t, formatCount)}</div>
      </div>
    </div>
  );
}
