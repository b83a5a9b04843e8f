// The app root: restores language, session and channels, shows one screen, and
// holds the window's shortcuts.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { LanguageProvider, loadLanguage, type Lang } from '../i18n';
import { LanguagePicker } from '../foundation/language';
import { ChannelView, type ChannelViewControl } from '../analytics/ChannelView';
import { startCacheRead, type CacheRead } from '../analytics';
import { getElectronAPI, getMediaDir, type ElectronAPI } from '../foundation/bridge';
import { saveAccount } from '../foundation/account';
import { EngineBanner } from '../foundation/banners';
import { createEngineConnection, EngineProvider, useEngineState } from '../foundation/engine';
import { useChannelList } from '../foundation/channels/useChannelList';
import { LoginScreen } from '../foundation/login';
import { Onboarding } from '../foundation/onboarding';
import { SettingsDialog } from '../foundation/settings';
import type { AccountRecord, LoginRecord } from '../foundation/types';
import { ensureBaseStyles } from '../foundation/style/globalStyle';
import { prepareTextFaces, rememberTextFaces } from '../foundation/style/textFaces';
import { recheckFontStacks } from '../foundation/style/fontStack';
import { LoadingScreen } from './LoadingScreen';
import { RELEASE_NOTES } from './releaseNotes';
import { checkSession, releaseNotesDue, signOutAccount } from './session';
import { useGlobalShortcuts } from './shortcuts';
import { WhatsNewDialog } from './WhatsNewDialog';

export interface AppProps {
  /** The page's bridge to the shell; the installed one by default (none outside the shell). */
  api?: ElectronAPI;
  /** How long after an unfinished session check it is first tried again; each later try waits twice as long, up to a minute. */
  sessionRecheckMs?: number;
}

/** The longest wait between two tries of an unfinished session check. */
const SESSION_RECHECK_MAX_MS = 60_000;

/** How long after the channel view first shows its faces are remembered. */
const FACES_SETTLED_MS = 3000;
/** How long after start-up the font stacks are measured again. */
const FONTS_RECHECK_MS = 5000;

export function App({ api = getElectronAPI(), sessionRecheckMs = 2000 }: AppProps) {
  ensureBaseStyles();
  /** undefined: not yet known; null: no choice stored (show the picker). */
  const [lang, setLang] = useState<Lang | null | undefined>(undefined);
  const [signedIn, setSignedIn] = useState<boolean | undefined>(undefined);
  const [account, setAccount] = useState<AccountRecord | null>(null);
  /** Why the last session check could not be finished; it is tried again while set. */
  const [sessionUnavailable, setSessionUnavailable] = useState<string | undefined>(undefined);
  const [whatsNew, setWhatsNew] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [connection] = useState(() => createEngineConnection(api));
  useEffect(() => () => connection.close(), [connection]);
  const list = useChannelList(api);
  const engine = useEngineState(api);
  const relaunch = useCallback(() => void api?.app.relaunch().catch(() => {}), [api]);

  // A list write that failed while the engine was down is tried again once it runs.
  useEffect(() => {
    if (engine.state === 'running') list.retrySave();
  }, [engine.state]);
  const view = useRef<ChannelViewControl | null>(null);

  // While the session is checked, the post cache of the channel the channel
  // view opens first is read already, so a returning user's dashboard does not
  // wait for that read after the check (start to a cached dashboard). Only a
  // start that shows the channel view straight after the check uses it, and
  // when the read is in by then, the view's first render shows the posts.
  // The read is kept in a ref: the view only takes it in its first render, so
  // neither starting nor dropping it needs a render of its own (dropping it
  // by a state change re-rendered the whole dashboard before its first frame
  // was on screen).
  const preloaded = useRef<CacheRead | null>(null);
  const firstHandle = list.channels[0]?.handle;
  useEffect(() => {
    if (api && signedIn === undefined && firstHandle && !preloaded.current) preloaded.current = startCacheRead(api.store, firstHandle);
    if (signedIn === false) preloaded.current = null;
  }, [firstHandle, signedIn]);

  // The start-up tasks run side by side; each fills in its own piece of state.
  useEffect(() => {
    loadLanguage(api?.store).then(setLang, () => setLang('en'));
    // A returning user's dashboard draws first with the faces it drew last
    // time; they are prepared while Telegram answers the session check.
    checkSession(api, prepareTextFaces).then((s) => {
      setAccount(s.account);
      setSignedIn(s.signedIn);
      setSessionUnavailable(s.unavailable);
    });
    releaseNotesDue(api).then(setWhatsNew);
  }, []);

  // A check the store or the engine could not answer (a lock held on the
  // database at start-up) is no sign-out: it is asked again, waiting longer
  // each time, until an answer decides it.
  useEffect(() => {
    if (!sessionUnavailable) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stopped = false;
    const again = (wait: number) => {
      timer = setTimeout(() => {
        void checkSession(api).then((s) => {
          if (stopped) return;
          if (s.unavailable) return again(Math.min(wait * 2, SESSION_RECHECK_MAX_MS));
          setAccount(s.account);
          setSignedIn(s.signedIn);
          setSessionUnavailable(undefined);
        });
      }, wait);
    };
    again(sessionRecheckMs);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [sessionUnavailable]);

  const onSignedIn = useCallback((record: LoginRecord) => {
    const stored: AccountRecord = { ...record, authorized: true };
    setSessionUnavailable(undefined);
    setAccount(record);
    setSignedIn(true);
    void saveAccount(api?.store, stored);
  }, [api]);

  const onSignOut = useCallback(() => {
    void signOutAccount(api, account);
    setSessionUnavailable(undefined);
    setAccount(null);
    setSignedIn(false);
  }, [api, account]);

  const closeWhatsNew = useCallback(() => {
    setWhatsNew(false);
    api?.store.set('lastSeenVersion', RELEASE_NOTES.version).catch(() => {});
  }, [api]);

  const channelViewShown = lang != null && signedIn === true && list.channels.length > 0;
  // The channel view took the read when it was first shown; a later one reads anew.
  useEffect(() => {
    if (channelViewShown) preloaded.current = null;
  }, [channelViewShown]);
  // What the font stacks come to is measured again once the start is over, for the next start.
  useEffect(() => {
    const timer = setTimeout(recheckFontStacks, FONTS_RECHECK_MS);
    return () => clearTimeout(timer);
  }, []);
  // The faces the channel view shows once it has settled, for the next start.
  useEffect(() => {
    if (!channelViewShown) return;
    const timer = setTimeout(() => rememberTextFaces(document.body), FACES_SETTLED_MS);
    return () => clearTimeout(timer);
  }, [channelViewShown]);
  // Settings belong to the channel view: leaving it closes them.
  useEffect(() => {
    if (!channelViewShown) setSettingsOpen(false);
  }, [channelViewShown]);
  useGlobalShortcuts(
    channelViewShown
      ? {
          onOpenSettings: () => setSettingsOpen(true),
          onAddChannel: () => view.current?.openAddChannel(),
        }
      : {},
    api,
  );

  if (lang === undefined) return <LoadingScreen />;
  if (lang === null)
    return (
      <LanguageProvider store={api?.store}>
        <LanguagePicker onPick={setLang} />
      </LanguageProvider>
    );

  let screen;
  if (signedIn === undefined) screen = <LoadingScreen />;
  else if (!signedIn) screen = <LoginScreen onSignedIn={onSignedIn} bridge={api} />;
  else if (list.channels.length === 0) screen = <Onboarding onAdd={list.add} account={account} />;
  else
    screen = (
      <ChannelView
        channels={list.channels}
        account={account}
        onAddChannel={list.add}
        onRemoveChannel={list.remove}
        onUpdateChannel={list.update}
        onSignOut={onSignOut}
        onOpenSettings={() => setSettingsOpen(true)}
        controlRef={view}
        engine={engine}
        onRelaunch={relaunch}
        listUnsaved={list.unsaved}
        onRetrySave={list.retrySave}
        bridge={api}
        preloaded={preloaded.current}
      />
    );

  return (
    <EngineProvider connection={connection}>
      <LanguageProvider initial={lang} store={api?.store}>
        {!channelViewShown && engine.state !== 'running' && (
          <div style={{ position: 'fixed', top: 0, left: 0, right: 0, zIndex: 60 }}>
            <EngineBanner engine={engine} onRelaunch={relaunch} />
          </div>
        )}
        {screen}
        {channelViewShown && (
          <SettingsDialog
            open={settingsOpen}
            onClose={() => setSettingsOpen(false)}
            account={account}
            onSignOut={onSignOut}
            channels={list.channels}
            bridge={api}
            mediaDir={getMediaDir()}
            forgetCache={(h) => view.current?.forgetCache(h)}
          />
        )}
        {whatsNew && signedIn !== undefined && <WhatsNewDialog notes={RELEASE_NOTES} onClose={closeWhatsNew} />}
      </LanguageProvider>
    </EngineProvider>
  );
}
