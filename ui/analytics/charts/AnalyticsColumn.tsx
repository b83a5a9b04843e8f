// The right column of the dashboard: growth, cumulative views, top posts,
// posting time and reactions.
import { Fragment, type ComponentChildren } from 'preact';
import { bg, color, font, tint, white } from '../../foundation/theme';
import { formatCount, t, useLang } from '../../i18n';
import { AreaChart, LineChart } from './LineChart';
import { RankedBars } from './RankedBars';
import { Donut, HeatLegend, HeatMap } from './HeatMap';
import type { DashboardData } from './dashboardData';
import { firstChars } from '../shared/text';

export interface AnalyticsColumnProps {
  /** What the cards show. */
  data: DashboardData;
  /** Opens the top posts view. */
  onOpenTopPosts: () => void;
}

const hintStyle = { font: `9.5px ${font.mono}`, textTransform: 'uppercase' as const, letterSpacing: 0.6, color: white(0.4) };
const emptyStyle = { font: `11px ${font.mono}`, color: white(0.4), padding: 20, textAlign: 'center' as const };

function Card({ title, hint, action, children, name }: { title: string; hint: string; action?: ComponentChildren; children: ComponentChildren; name: string }) {
  return (
    <section data-card={name} style={{ padding: '14px 16px', borderBottom: `1px solid ${white(0.06)}` }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8, marginBottom: 12 }}>
        <span style={{ font: `600 11.5px ${font.ui}`, color: white(0.9) }}>{title}</span>
        <span style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <span style={hintStyle} data-hint>{hint}</span>
          {action}
        </span>
      </div>
      {children}
    </section>
  );
}

function TopPostsCard({ posts, onSeeAll }: { posts: DashboardData['topPosts']; onSeeAll: () => void }) {
  const six = posts.slice(0, 6);
  const seeAll = posts.length > 0 && (
    <button
      type="button"
      onClick={onSeeAll}
      style={{ font: `10px ${font.mono}`, padding: '2px 8px', borderRadius: 4, cursor: 'pointer', background: tint(color.accent, 0.1), border: `1px solid ${tint(color.accent, 0.3)}`, color: color.accentLight }}
    >
      {t('analytics.topPosts.seeAll')}
    </button>
  );
  return (
    <Card name="top" title={t('analytics.topPosts')} hint={posts.length ? `${posts.length} posts` : 'no data'} action={seeAll}>
      {six.length === 0 ? (
        <div style={emptyStyle}>No posts loaded</div>
      ) : (
        <>
          <RankedBars width={428} height={150} items={six.map((p, i) => ({ value: p.views, label: `#${i + 1}`, short: formatCount(p.views) }))} />
          <div style={{ display: 'grid', gridTemplateColumns: '14px 1fr 64px', rowGap: 5, columnGap: 8, font: `10.5px ${font.mono}`, marginTop: 8 }}>
            {six.map((p, i) => (
              <Fragment key={p.id}>
                <span style={{ color: white(0.4) }}>#{i + 1}</span>
                <span title={p.text} style={{ color: white(0.78), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
                  {`${firstChars(p.text, 48)}…`}
                </span>
                <span style={{ color: white(0.55), textAlign: 'right' }}>{formatCount(p.views)}</span>
              </Fragment>
            ))}
          </div>
        </>
      )}
    </Card>
  );
}

function ReactionsCard({ items }: { items: DashboardData['reactions'] }) {
  const total = items.reduce((s, r) => s + r.count, 0);
  return (
    <Card name="reactions" title={t('analytics.reactions')} hint="last 30d">
      {total > 0 ? (
        <div style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
          <Donut items={items} />
          <div style={{ flex: 1, display: 'grid', gridTemplateColumns: '20px 1fr 50px 36px', gap: 8, font: `11px ${font.mono}`, alignItems: 'center' }}>
            {items.map((r) => (
              <Fragment key={r.label}>
                <span style={{ fontSize: 12 }}>{r.emoji}</span>
                <span style={{ color: white(0.7) }}>{r.label}</span>
                <span style={{ color: white(0.95), textAlign: 'right' }}>{formatCount(r.count)}</span>
                <span style={{ color: white(0.45), textAlign: 'right' }}>{`${((r.count / total) * 100).toFixed(1)}%`}</span>
              </Fragment>
            ))}
          </div>
        </div>
      ) : (
        <div style={emptyStyle}>No reactions data</div>
      )}
    </Card>
  );
}

export function AnalyticsColumn({ data, onOpenTopPosts }: AnalyticsColumnProps) {
  useLang();
  const growthHint = data.subsDelta === 0 ? 'no data' : `net ${data.subsDelta >= 0 ? '+' : ''}${formatCount(data.subsDelta)}`;
  return (
    <aside data-analytics-column style={{ width: 460, flex: '0 0 460px', overflowY: 'auto', background: bg.column }}>
      <Card name="growth" title={t('analytics.subscriberGrowth')} hint={growthHint}>
        <LineChart values={data.growth} width={428} height={140} axisLabel="subs" />
      </Card>
      <Card name="views" title={t('analytics.cumulativeViews')} hint={data.totalCumViews ? `${formatCount(data.totalCumViews)} total` : 'no data'}>
        <AreaChart values={data.cumViews} width={428} height={140} axisLabel="views" />
      </Card>
      <TopPostsCard posts={data.topPosts} onSeeAll={onOpenTopPosts} />
      <Card name="posting" title={t('analytics.postingTime')} hint="UTC">
        <HeatMap grid={data.heatmap} />
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 8, font: `9.5px ${font.mono}`, color: white(0.45) }}>
          <span>
            Best window: <span style={{ color: white(1) }} data-best-window>{data.bestWindow}</span>
          </span>
          <HeatLegend />
        </div>
      </Card>
      <ReactionsCard items={data.reactions} />
    </aside>
  );
}
