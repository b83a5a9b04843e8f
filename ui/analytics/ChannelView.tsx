// The main screen once signed in: the sidebar beside the selected channel's
// dashboard (or one of the screens that replace it), with the add-channel
// dialog and the post drawer above.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { AddChannelDialog } from '../foundation/addChannel';
import { EngineBanner, StatusBanner, classifyError } from '../foundation/banners';
import type { ElectronAPI } from '../foundation/bridge';
import { canonicalHandle } from '../foundation/channels';
import { ENGINE_RUNNING, useEngineClient, type EngineState } from '../foundation/engine';
import { Sidebar } from '../foundation/sidebar';
import type { AccountRecord, ChannelRecord } from '../foundation/types';
import { bg } from '../foundation/theme';
import { UpdateBanner } from '../foundation/update';
import { useLang } from '../i18n';
import { AdAssistant } from './ads';
import { AtlasOverlay } from './atlas';
import { AnalyticsColumn } from './charts/AnalyticsColumn';
import { computeDashboard } from './charts/dashboardData';
import type { CacheRead, CacheStore } from './data/cache';
import { ChannelRefresh, sidebarStatus, subscriberCount, type ChannelRefreshDeps } from './data/channelRefresh';
import { mapPost } from './data/mapPost';
import { PostCaches } from './data/postCache';
import type { PostRecord, Range, RawPost } from './data/types';
import { useChannelView } from './data/useChannelView';
import { useTopicProfiles } from './data/useTopicProfiles';
import { exportPosts } from './export';
import { PostDrawer, PostsFeed, type VisibleIdsQuery } from './feed';
import { ChannelHeader } from './header/ChannelHeader';
import { computeKpis } from './kpi/kpis';
import { KpiStrip } from './kpi/KpiStrip';
import { formatCount } from '../i18n';
import { SourcesOverlay } from './sources';
import { TagGroupView } from './tags';
import { TopPostsView } from './top';

/** What the app root hands to the channel view. */
export interface ChannelViewProps {
  /** The channel list held by the app root. */
  channels: ChannelRecord[];
  /** The signed-in account record, or null. */
  account: AccountRecord | null;
  /** Adds a channel record to the list. */
  onAddChannel: (record: ChannelRecord) => void;
  /** Removes the channel with this canonical handle. */
  onRemoveChannel: (handle: string) => void;
  /** Updates the channel with this canonical handle. */
  onUpdateChannel: (handle: string, changes: Partial<ChannelRecord>) => void;
  /** Signs the user out. */
  onSignOut: () => void;
  /** Opens the Settings dialog (the sidebar's gear button). */
  onOpenSettings?: () => void;
  /** The engine process as the shell reports it; running when not given. */
  engine?: EngineState;
  /** Starts Korvane again once the engine's restarts ran out. */
  onRelaunch?: () => void;
  /** Whether the last change to the channel list could not be stored. */
  listUnsaved?: boolean;
  /** Stores the channel list again. */
  onRetrySave?: () => void;
  /** Filled with what the app root's shortcuts ask of the view while it is shown. */
  controlRef?: { current: ChannelViewControl | null };
  /** The page's bridge to the shell, handed down by the app root; none outside the shell. */
  bridge?: ElectronAPI;
  /** A read of a channel's post cache the root started before this view was shown. */
  preloaded?: CacheRead | null;
}

/** The screen the main column shows: the dashboard, or one that replaces it. */
type ShownView = { kind: 'dashboard' } | { kind: 'top' } | { kind: 'ads' } | { kind: 'tag'; tag: string };

const DASHBOARD: ShownView = { kind: 'dashboard' };

/** What the app root's keyboard shortcuts and menu entries ask of the channel view. */
export interface ChannelViewControl {
  /** Opens the add-channel dialog. */
  openAddChannel(): void;
  /** Lets go of a channel's post cache held in memory (its stored cache is being cleared). */
  forgetCache(handle: string): void;
}

// Outside the shell there is no store: the view then runs on memory alone.
const NO_STORE: CacheStore = { get: async () => undefined, set: async () => undefined, delete: async () => undefined };

function initialOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

export function ChannelView({
  channels,
  account,
  onAddChannel,
  onRemoveChannel,
  onUpdateChannel,
  onSignOut,
  onOpenSettings,
  controlRef,
  engine: engineProcess = ENGINE_RUNNING,
  onRelaunch = () => undefined,
  listUnsaved = false,
  onRetrySave,
  bridge,
  preloaded,
}: ChannelViewProps) {
  useLang();
  const engine = useEngineClient(bridge);
  const latest = useRef({ channels, onUpdateChannel });
  latest.current = { channels, onUpdateChannel };
  const visibleQuery = useRef<VisibleIdsQuery | null>(null);

  const firstShown = channels[0]?.handle ?? null;
  const [{ caches, refresh }] = useState(() => {
    const caches = new PostCaches(bridge ? bridge.store : NO_STORE);
    const deps: ChannelRefreshDeps = {
      scanChannel: (h) => engine.scanChannel(h),
      refreshChannel: (h, opts) => engine.refreshChannel(h, opts),
      cancelBackgroundScan: () => (bridge ? bridge.telethon.execute('cancel_background_scan') : Promise.resolve()),
      pushChannelAuto: (h) => (bridge ? bridge.sync.pushChannelAuto(h) : Promise.resolve()),
      updateChannel: (h, changes) => latest.current.onUpdateChannel(h, changes),
      channelName: (h) => latest.current.channels.find((c) => c.handle === h)?.name ?? '',
      visibleIds: () => visibleQuery.current?.() ?? [],
      classify: (text) => classifyError(text),
      canonical: canonicalHandle,
    };
    const created = new ChannelRefresh(deps, caches, initialOnline());
    if (preloaded) caches.preload(preloaded);
    // The first channel is opened as the view is made, so a cache already
    // read is in the first render rather than in a second one after an empty
    // view (start to a cached dashboard).
    void created.select(firstShown);
    return { caches, refresh: created };
  });
  const state = useChannelView(refresh);

  const [requested, setRequested] = useState<string | null>(firstShown);
  const selectedHandle = channels.some((c) => c.handle === requested) ? requested : (channels[0]?.handle ?? null);
  const record = channels.find((c) => c.handle === selectedHandle) ?? null;
  const [range, setRange] = useState<Range>('30d');
  const [view, setView] = useState<ShownView>(DASHBOARD);
  const [showAtlas, setShowAtlas] = useState(false);
  const [openPost, setOpenPost] = useState<PostRecord | null>(null);
  const [addOpen, setAddOpen] = useState(false);
  // A source being added from the Sources view fills the dialog's field.
  const [addInitial, setAddInitial] = useState<string | undefined>(undefined);
  const [showSources, setShowSources] = useState(false);
  // A post asked for by the Sources view or an alert notification, opened once its channel is.
  const [pendingPost, setPendingPost] = useState<{ handle: string; rawId: number } | null>(null);

  // Before the first paint: the cache read then runs while the window draws
  // the empty view instead of after it. The channel already shown (the first
  // one, opened as the view was made) is not opened again.
  useLayoutEffect(() => {
    if (refresh.getState().handle === selectedHandle) return;
    setOpenPost(null);
    void refresh.select(selectedHandle);
  }, [selectedHandle]);

  // The asked-for post opens in its channel's drawer: from the channel's posts
  // when it has it, else as the engine's archive gives it.
  useEffect(() => {
    if (!pendingPost) return;
    if (state.handle !== pendingPost.handle || state.opening) return;
    const wanted = pendingPost;
    setPendingPost(null);
    const found = state.posts.find((p) => p.rawId === wanted.rawId);
    if (found) {
      setOpenPost(found);
      return;
    }
    engine.getPost<RawPost>(wanted.handle, wanted.rawId).then(
      (raw) => {
        if (raw && typeof raw === 'object' && raw.id !== undefined) setOpenPost(mapPost(raw, false));
      },
      () => undefined,
    );
  }, [pendingPost, state.handle, state.opening, state.posts]);

  useEffect(() => bridge?.app.onAlertOpen?.((p) => openPostOf(canonicalHandle(String(p?.handle ?? '')), Number(p?.raw_id))), [bridge]);

  useEffect(() => {
    const off = bridge?.telethon.onProgress((p) => refresh.handleProgress(p));
    // Closing the window waits for the held caches to be written.
    const offClose = bridge?.app.onBeforeClose(() => caches.flush());
    const online = () => refresh.setOnline(true);
    const offline = () => refresh.setOnline(false);
    // Post caches held in memory go to the store before the page goes away.
    const leaving = () => void caches.flush();
    window.addEventListener('online', online);
    window.addEventListener('offline', offline);
    window.addEventListener('pagehide', leaving);
    window.addEventListener('beforeunload', leaving);
    return () => {
      off?.();
      offClose?.();
      window.removeEventListener('online', online);
      window.removeEventListener('offline', offline);
      window.removeEventListener('pagehide', leaving);
      window.removeEventListener('beforeunload', leaving);
      void caches.flush();
      refresh.dispose();
    };
  }, [refresh]);

  // The engine's background pass does not outlive the engine.
  useEffect(() => {
    if (engineProcess.state !== 'running') refresh.engineStopped();
  }, [engineProcess.state, refresh]);

  const tag = view.kind === 'tag' ? view.tag : null;
  const tagStillUsed = tag !== null && channels.some((c) => (c.tags ?? []).some((t) => t.trim().toLowerCase() === tag));
  useEffect(() => {
    if (tag !== null && !tagStillUsed) setView(DASHBOARD);
  }, [tag, tagStillUsed]);

  const handles = useMemo(() => channels.map((c) => c.handle), [channels]);
  const topicProfiles = useTopicProfiles(handles, engine.isConnected, (hs) => engine.contentTopics(hs));

  useEffect(() => {
    if (!controlRef) return;
    controlRef.current = {
      openAddChannel: () => {
        setAddInitial(undefined);
        setAddOpen(true);
      },
      forgetCache: (h) => caches.forget(h),
    };
    return () => {
      controlRef.current = null;
    };
  }, [controlRef]);

  // Until the opening of a new selection has run, the state still holds the previous channel.
  const posts = state.handle === selectedHandle ? state.posts : [];
  const stats = state.handle === selectedHandle ? state.stats : null;
  const subs = subscriberCount(stats, record?.subs);
  const channel = useMemo(() => (record ? { ...record, subs } : null), [record, subs]);
  const kpis = useMemo(
    () => computeKpis({ posts, range, subs, channel: record, now: Date.now(), formatCount }),
    [posts, range, subs, record?.subs, record?.delta],
  );
  const dashboard = useMemo(() => computeDashboard({ posts, range, subs, now: Date.now() }), [posts, range, subs]);
  const syncing = state.syncStatus === 'syncing';
  const canViewStats = Boolean(stats?.can_view_stats);
  const getMessageStats = (h: string, id: number) => engine.getMessageStats(h, id);

  const selectChannel = (handle: string) => {
    setRequested(handle);
    setView(DASHBOARD);
  };
  const selectTag = (t: string) => setView({ kind: 'tag', tag: t });
  const openTop = () => setView({ kind: 'top' });
  const openAds = () => setView({ kind: 'ads' });
  const toDashboard = () => setView(DASHBOARD);
  const openAtlas = () => {
    setView(DASHBOARD);
    setShowAtlas(true);
  };
  const openSources = () => setShowSources(true);
  function openPostOf(handle: string, rawId: number) {
    // The subscription that calls this outlives renders: the list is read fresh.
    if (!Number.isFinite(rawId) || !latest.current.channels.some((c) => c.handle === handle)) return;
    setShowSources(false);
    setShowAtlas(false);
    setRequested(handle);
    setView(DASHBOARD);
    setPendingPost({ handle, rawId });
  }
  const addSource = (handle: string) => {
    setAddInitial(handle);
    setAddOpen(true);
  };
  const removeChannel = async (handle: string) => {
    await caches.delete(handle);
    onRemoveChannel(handle);
    if (handle === selectedHandle) {
      // The selected channel's own screens close with it; a tag group stays.
      setView((v) => (v.kind === 'tag' ? v : DASHBOARD));
      setRequested(channels.find((c) => c.handle !== handle)?.handle ?? null);
    }
  };
  const runExport = () => {
    void exportPosts({ handle: selectedHandle, posts, range, bridge }).then((banner) => {
      if (banner) refresh.showBanner(banner);
    });
  };

  const openExternal = (url: string) => void bridge?.openExternal(url)?.catch(() => {});
  const drawerPost = openPost ? (posts.find((p) => p.id === openPost.id) ?? openPost) : null;
  const tagView = tag !== null;

  let main = null;
  if (channel && view.kind === 'ads') {
    main = <AdAssistant channel={channel} range={range} posts={dashboard.topPosts} onClose={toDashboard} openExternal={openExternal} />;
  } else if (channel && view.kind === 'top') {
    main = (
      <TopPostsView
        channel={channel}
        range={range}
        posts={dashboard.topPosts}
        canViewStats={canViewStats}
        getMessageStats={getMessageStats}
        onClose={toDashboard}
        openExternal={openExternal}
      />
    );
  } else if (tag !== null) {
    main = <TagGroupView channels={channels} tag={tag} onSelectChannel={selectChannel} onClose={toDashboard} readCache={(h) => caches.peek(h)} />;
  } else if (channel && !(state.opening && state.handle === selectedHandle)) {
    // While the cache of the channel just opened is read (tens of ms), the
    // dashboard is not drawn empty first: a start to a cached dashboard then
    // lays out and paints it once, with its posts.
    main = (
      <div data-dashboard style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
        <ChannelHeader
          channel={channel}
          range={range}
          syncing={syncing}
          onRangeChange={setRange}
          onRefresh={(e) => void refresh.refresh(e)}
          onExport={runExport}
          onOpenAds={openAds}
          onOpenAtlas={openAtlas}
          onOpenSources={openSources}
        />
        <StatusBanner banner={state.banner} onRetry={(e) => void refresh.refresh(e)} onDismiss={() => refresh.dismissBanner()} onSignOut={onSignOut} />
        <KpiStrip items={kpis} />
        <div style={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <PostsFeed
            key={channel.handle}
            posts={posts}
            channel={channel}
            syncing={syncing}
            canViewStats={canViewStats}
            getMessageStats={getMessageStats}
            onOpenPost={setOpenPost}
            queryRef={visibleQuery}
          />
          <AnalyticsColumn data={dashboard} onOpenTopPosts={openTop} />
        </div>
      </div>
    );
  }

  return (
    <div data-channel-view style={{ display: 'flex', height: '100vh', width: '100%', background: bg.window, overflow: 'hidden' }}>
      <Sidebar
        channels={channels}
        selectedHandle={tagView ? null : selectedHandle}
        topicProfiles={topicProfiles}
        selectedTag={tag}
        status={sidebarStatus(state)}
        account={account}
        lastSync={state.handle === selectedHandle ? state.lastSync : null}
        backgroundScan={state.backgroundScan}
        engine={engineProcess}
        listUnsaved={listUnsaved}
        onRetrySave={onRetrySave}
        onSelectChannel={selectChannel}
        onSelectTag={selectTag}
        onAdd={() => {
          setAddInitial(undefined);
          setAddOpen(true);
        }}
        onRemove={(h) => void removeChannel(h)}
        onUpdateChannel={onUpdateChannel}
        onOpenSettings={() => onOpenSettings?.()}
        onSignOut={onSignOut}
      />
      <main style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <EngineBanner engine={engineProcess} onRelaunch={onRelaunch} />
        <UpdateBanner api={bridge} />
        {main}
      </main>
      <AddChannelDialog
        open={addOpen}
        initial={addInitial}
        onClose={() => {
          setAddOpen(false);
          setAddInitial(undefined);
        }}
        onAdd={onAddChannel}
        channels={channels}
      />
      {showSources && channel && (
        <SourcesOverlay
          handle={channel.handle}
          channelName={channel.name}
          range={range}
          execute={(command, args) => engine.execute(command, args)}
          save={bridge ? (options) => bridge.export.csv(options) : undefined}
          onAdd={addSource}
          onOpenPost={openPostOf}
          // Esc in the Add-channel dialog above it closes only the dialog.
          onClose={() => {
            if (!addOpen) setShowSources(false);
          }}
        />
      )}
      {showAtlas && (
        <AtlasOverlay
          handles={handles}
          engine={engine}
          aiGet={() => bridge?.ai.get() ?? Promise.reject(new Error('no bridge'))}
          onProgress={(listener) => bridge?.telethon.onProgress(listener)}
          onClose={() => setShowAtlas(false)}
        />
      )}
      {drawerPost && channel && (
        <PostDrawer
          post={drawerPost}
          channel={channel}
          comparison={posts}
          canViewStats={canViewStats}
          getMessageStats={getMessageStats}
          onClose={() => setOpenPost(null)}
          openExternal={openExternal}
        />
      )}
    </div>
  );
}
