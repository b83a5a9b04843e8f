// The posts of the selected channel as cards, filtered, grown 10 at a time as
// the user scrolls, with view curves fetched for the cards rendered.
import type { Ref } from 'preact';
import { useEffect, useId, useMemo, useRef, useState } from 'preact/hooks';
import type { ChannelRecord } from '../../foundation/types';
import { font, white } from '../../foundation/theme';
import { t, useLang } from '../../i18n';
import type { FeedFilter, PostRecord } from '../data/types';
import { spinnerStyle } from '../shared/animations';
import { FEED_FILTERS, filterPosts } from './filter';
import { Segmented } from '../../foundation/controls';
import { PostCard } from './PostCard';
import { StatsQueue, type PostStats } from './statsQueue';
import { arrowKeysAmong } from '../../foundation/focus';

/** Posts added to the feed at a time. */
export const FEED_STEP = 10;
/** How far outside the viewport the loading row starts the next window. */
export const FEED_LOOKAHEAD_PX = 800;

/** Message ids of the cards now visible; [] when the feed is not shown. */
export type VisibleIdsQuery = () => number[];

export interface PostsFeedProps {
  /** Every post held for the channel, in held order. */
  posts: readonly PostRecord[];
  /** The selected channel. Remount the feed (key it by handle) when it changes. */
  channel: Pick<ChannelRecord, 'handle' | 'name'>;
  /** Whether a scan or refresh is running. */
  syncing: boolean;
  /** Whether the account may read per-post statistics. */
  canViewStats: boolean;
  /** `get_message_stats` of the engine client. */
  getMessageStats?: (handle: string, messageId: number) => Promise<unknown>;
  /** Opens the post detail. */
  onOpenPost: (post: PostRecord) => void;
  /** Receives the visible-posts query while the feed is shown. */
  queryRef?: { current: VisibleIdsQuery | null };
}

/** Ids of the `article[data-msg-id]` boxes inside `box` that overlap its viewport, in document order. */
export function visibleIdsIn(box: Element | null): number[] {
  if (!box) return [];
  const view = box.getBoundingClientRect();
  const ids: number[] = [];
  box.querySelectorAll('article[data-msg-id]').forEach((el) => {
    const r = el.getBoundingClientRect();
    if (r.bottom > view.top && r.top < view.bottom) ids.push(Number(el.getAttribute('data-msg-id')));
  });
  return ids;
}

const centred = { padding: 40, textAlign: 'center' as const, display: 'flex', flexDirection: 'column' as const, alignItems: 'center', gap: 8 };
const FILTER_HINT: Record<FeedFilter, string> = {
  all: '',
  media: 'posts.empty.filterNoMedia',
  text: 'posts.empty.filterNoText',
  links: 'posts.empty.filterNoLinks',
};

function countLabel(total: number, filter: FeedFilter, rendered: number, filtered: number): string {
  if (total === 0) return t('posts.feedCount', { n: 0 });
  if (filter === 'all') return t('posts.feedCountWindow', { rendered, total });
  return t('posts.feedCountFiltered', { rendered, filtered, total });
}

function EmptyState({ syncing, held, filter }: { syncing: boolean; held: boolean; filter: FeedFilter }) {
  if (!held && syncing) {
    return (
      <div style={centred} data-feed-state="loading">
        <span style={spinnerStyle(24, 2, 1)} />
        <span style={{ font: `12px ${font.ui}`, color: white(0.5) }}>{t('posts.loading')}</span>
      </div>
    );
  }
  if (!held) {
    return (
      <div style={centred} data-feed-state="empty">
        <span style={{ font: `14px ${font.ui}`, color: white(0.7) }}>{t('posts.empty.noLoaded')}</span>
        <span style={{ font: `12px ${font.ui}`, color: white(0.4) }}>{t('posts.empty.refreshHint')}</span>
      </div>
    );
  }
  return (
    <div style={centred} data-feed-state="no-match">
      <span style={{ font: `14px ${font.ui}`, color: white(0.7) }}>{t('posts.empty.filterNoMatch')}</span>
      {FILTER_HINT[filter] && <span style={{ font: `12px ${font.ui}`, color: white(0.4) }}>{t(FILTER_HINT[filter])}</span>}
    </div>
  );
}

export function PostsFeed({ posts, channel, syncing, canViewStats, getMessageStats, onOpenPost, queryRef }: PostsFeedProps) {
  useLang();
  const [filter, setFilter] = useState<FeedFilter>('all');
  const [rendered, setRendered] = useState(FEED_STEP);
  const [growing, setGrowing] = useState(false);
  const [stats, setStats] = useState<ReadonlyMap<number, PostStats>>(new Map());
  const scrollRef = useRef<HTMLDivElement>(null);
  const countId = useId();
  const loaderRef = useRef<HTMLDivElement>(null);
  const fetchRef = useRef(getMessageStats);
  fetchRef.current = getMessageStats;

  const [queue] = useState(
    () =>
      new StatsQueue(
        (id) => (fetchRef.current ? fetchRef.current(channel.handle, id) : Promise.reject(new Error('no statistics'))),
        (id, s) => setStats((prev) => (prev.has(id) ? prev : new Map(prev).set(id, s))),
      ),
  );
  useEffect(() => () => queue.reset(), [queue]);

  const filtered = useMemo(() => filterPosts(posts, filter), [posts, filter]);
  const shown = Math.min(rendered, filtered.length);
  const visible = filtered.slice(0, shown);
  const withStats = canViewStats;

  useEffect(() => {
    if (!queryRef) return;
    queryRef.current = () => visibleIdsIn(scrollRef.current);
    return () => {
      queryRef.current = null;
    };
  }, [queryRef]);

  useEffect(() => {
    if (!canViewStats || !getMessageStats || posts.length === 0 || !channel.handle) return;
    queue.request(visible.map((p) => p.rawId));
  }, [shown, filtered, canViewStats, Boolean(getMessageStats), posts.length, channel.handle]);

  // A fresh observer after every growth reports at once whether the loading row
  // is still near the viewport, so short cards keep the window growing.
  useEffect(() => {
    const row = loaderRef.current;
    if (!row || shown >= filtered.length || typeof IntersectionObserver === 'undefined') return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting) || timer !== null) return;
        setGrowing(true);
        timer = setTimeout(() => {
          timer = null;
          setGrowing(false);
          setRendered((c) => Math.min(Math.max(c, shown) + FEED_STEP, filtered.length));
        }, 0);
      },
      { root: scrollRef.current, rootMargin: `${FEED_LOOKAHEAD_PX}px 0px`, threshold: 0 },
    );
    observer.observe(row);
    return () => {
      observer.disconnect();
      if (timer !== null) clearTimeout(timer);
    };
  }, [shown, filtered.length]);

  const chooseFilter = (f: FeedFilter) => {
    setFilter(f);
    setRendered(FEED_STEP);
    scrollRef.current?.scrollTo?.({ top: 0 });
  };

  return (
    <section data-posts-feed style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', borderRight: `1px solid ${white(0.06)}` }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '10px 18px', borderBottom: `1px solid ${white(0.06)}` }}>
        <span id={countId} data-feed-count style={{ font: `10px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase', color: white(0.55) }}>
          {countLabel(posts.length, filter, shown, filtered.length)}
        </span>
        <Segmented look="chips" dataKey="filter" options={FEED_FILTERS.map((f) => ({ value: f, label: t(`posts.filter.${f}`) }))} value={filter} onChange={chooseFilter} />
      </div>
      {/* Focusable itself, so the keyboard scrolls it even when no card can be opened. */}
      <div
        ref={scrollRef as Ref<HTMLDivElement>}
        data-feed-scroll
        tabIndex={0}
        role="group"
        aria-labelledby={countId}
        onKeyDown={arrowKeysAmong('article[data-msg-id]')}
        style={{ flex: 1, overflowY: 'auto' }}
      >
        {visible.length === 0 ? (
          <EmptyState syncing={syncing} held={posts.length > 0} filter={filter} />
        ) : (
          visible.map((p) => <PostCard key={p.id} post={p} channel={channel} withStats={withStats} stats={stats.get(p.rawId)} onOpen={onOpenPost} />)
        )}
        {(shown < filtered.length || growing) && (
          <div
            ref={loaderRef as Ref<HTMLDivElement>}
            data-feed-loader
            style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 8, padding: '14px 18px', font: `10px ${font.mono}`, textTransform: 'uppercase', color: white(0.4) }}
          >
            <span style={spinnerStyle(10, 1.5, 0.8)} />
            {t('posts.loadingMore')}
          </div>
        )}
      </div>
    </section>
  );
}
