// Full-width ranking of the range's posts by views or reposts, with the post detail beside it.
import { useMemo, useState } from 'preact/hooks';
import type { ChannelRecord } from '../../foundation/types';
import { bg, color, font, white } from '../../foundation/theme';
import { formatCount, useLang } from '../../i18n';
import type { PostRecord } from '../data/types';
import { SCREEN_HEADER } from '../ads/look';
import { Button, Segmented } from '../../foundation/controls';
import { CLAMP_TWO_LINES, RankedPanes, RankedRow } from '../shared/RankedRow';
import { ScreenTitle } from '../shared/ScreenTitle';
import { PostDetail } from '../feed';
import { rankPosts, type TopSort } from './rankPosts';
import { getTextPreview, useListSelection, useSelectedRowInView } from './useListSelection';

export interface TopPostsViewProps {
  /** The selected channel, its `subs` being the view's subscriber count. */
  channel: ChannelRecord;
  /** The dashboard's range key, shown in the count label. */
  range: string;
  /** The range's dated posts, most viewed first (the dashboard's top posts). */
  posts: readonly PostRecord[];
  /** Whether the account may read per-post statistics (passed to the detail). */
  canViewStats: boolean;
  /** The engine client's `get_message_stats` call (passed to the detail). */
  getMessageStats?: (handle: string, messageId: number) => Promise<unknown>;
  /** Closes the screen and returns to the dashboard. */
  onClose: () => void;
  /** Opens a post's public link in the system browser. */
  openExternal?: (url: string) => unknown;
}

const MONO = font.mono;
const SORT_SEGMENTS: readonly [TopSort, string][] = [
  ['views', 'topPostsView.byViews'],
  ['forwards', 'topPostsView.byReposts'],
];

/** The top posts screen. */
export function TopPostsView({ channel, range, posts, canViewStats, getMessageStats, onClose, openExternal }: TopPostsViewProps) {
  const { t } = useLang();
  const [sort, setSort] = useState<TopSort>('views');
  const ranked = useMemo(() => rankPosts(posts, sort), [posts, sort]);
  const [selectedId, select] = useListSelection(ranked);
  const selected = ranked.find((p) => p.rawId === selectedId);
  const listRef = useSelectedRowInView(sort);

  return (
    <div data-testid="top-posts-view" style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0, background: bg.window, fontFamily: font.ui }}>
      <div style={SCREEN_HEADER}>
        <ScreenTitle title={t('topPostsView.titleBase')} subtitle={`${channel.name} · ${t('topPostsView.countLabel', { count: ranked.length, range })}`} onBack={onClose} />
        <Segmented look="lime" placement={{ marginLeft: 8 }} options={SORT_SEGMENTS.map(([value, label]) => ({ value, label: t(label) }))} value={sort} onChange={setSort} />
        <Button kind="plain" size="bar" placement={{ marginLeft: 'auto' }} onClick={onClose}>
          {t('topPostsView.back')}
        </Button>
      </div>
      <RankedPanes
        emptyText={ranked.length === 0 ? t('topPostsView.empty') : undefined}
        listWidth={380}
        listRef={listRef}
        list={ranked.map((post, i) => (
          <TopRow key={post.id} post={post} rank={i + 1} sort={sort} selected={post.rawId === selectedId} onSelect={() => select(post.rawId)} />
        ))}
        detail={
          selected && (
            <PostDetail
              key={selected.id}
              post={selected}
              channel={channel}
              comparison={ranked}
              canViewStats={canViewStats}
              getMessageStats={getMessageStats}
              openExternal={openExternal}
            />
          )
        }
      />
    </div>
  );
}

interface TopRowProps {
  post: PostRecord;
  rank: number;
  sort: TopSort;
  selected: boolean;
  onSelect: () => void;
}

function TopRow({ post, rank, sort, selected, onSelect }: TopRowProps) {
  const { t } = useLang();
  const caption = { fontFamily: MONO, fontSize: 8.5, letterSpacing: 0.4, textTransform: 'uppercase', color: white(0.4), textAlign: 'right' } as const;
  const figure = (lit: boolean) => ({ fontFamily: MONO, fontSize: 11.5, color: lit ? color.accentLight : white(0.9), textAlign: 'right' }) as const;
  return (
    <RankedRow
      columns="26px minmax(0,1fr) auto"
      marks={{ 'data-raw-id': post.rawId, 'data-views': post.views, 'data-forwards': post.forwards }}
      selected={selected}
      onSelect={onSelect}
    >
      <span style={{ fontFamily: MONO, fontSize: 10.5, textAlign: 'center', color: selected ? color.accentLight : white(0.45) }}>#{rank}</span>
      <span style={{ minWidth: 0 }}>
        <span style={CLAMP_TWO_LINES}>{getTextPreview(post.text)}</span>
        <span style={{ display: 'block', marginTop: 3, fontFamily: MONO, fontSize: 10, color: white(0.45) }}>{post.time}</span>
      </span>
      <span style={{ display: 'grid', gridTemplateColumns: 'auto minmax(44px, auto)', columnGap: 6, rowGap: 1, alignItems: 'baseline' }}>
        <span style={caption}>{t('topPostsView.colViews')}</span>
        <span style={figure(sort === 'views')} data-figure="views">
          {formatCount(post.views ?? 0)}
        </span>
        <span style={caption}>{t('topPostsView.colReposts')}</span>
        <span style={figure(sort === 'forwards')} data-figure="forwards">
          {formatCount(post.forwards ?? 0)}
        </span>
        <span style={caption}>SR</span>
        <span style={figure(false)}>{post.sr}%</span>
      </span>
    </RankedRow>
  );
}
