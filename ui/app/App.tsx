// The app root: restores language, session and channels, shows one screen, and
// holds the window's shortcuts.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { LanguageProvider, loadLanguage, type Lang } from '../i18n';
import { LanguagePicker } from '../foundation/language';
import { ChannelView, type ChannelViewControl } from '../analytics/ChannelView';
import { getElectronAPI, getMediaDir } from '../foundation/bridge';
import { useChannelList } from '../foundation/channels/useChannelList';
import { LoginScreen } from '../foundation/login';
import { Onboarding } from '../foundation/onboarding';
import { SettingsDialog } from '../foundation/settings';
import type { AccountRecord, LoginRecord } from '../foundation/types';
import { ensureBaseStyles } from '../foundation/style/globalStyle';
import { LoadingScreen } from './LoadingScreen';
import { RELEASE_NOTES } from './releaseNotes';
import { checkSession, releaseNotesDue, signOutAccount } from './session';
import { useGlobalShortcuts } from './shortcuts';
import { WhatsNewDialog } from './WhatsNewDialog';

export function App() {
  ensureBaseStyles();
  /** undefined: not yet known; null: no choice stored (show the picker). */
  const [lang, setLang] = useState<Lang | null | undefined>(undefined);
  const [signedIn, setSignedIn] = useState<boolean | undefined>(undefined);
  const [account, setAccount] = useState<AccountRecord | null>(null);
  const [whatsNew, setWhatsNew] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const list = useChannelList();
  const view = useRef<ChannelViewControl | null>(null);

  // The start-up tasks run side by side; each fills in its own piece of state.
  useEffect(() => {
    const api = getElectronAPI();
    loadLanguage().then(setLang, () => setLang('en'));
    checkSession(api).then((s) => {
      setAccount(s.account);
      setSignedIn(s.signedIn);
    });
    releaseNotesDue(api).then(setWhatsNew);
  }, []);

  const onSignedIn = useCallback((record: LoginRecord) => {
    const stored: AccountRecord = { ...record, authorized: true };
    setAccount(record);
    setSignedIn(true);
    getElectronAPI()?.store.set('telegramAuth', stored).catch(() => {});
  }, []);

  const onSignOut = useCallback(() => {
    void signOutAccount(getElectronAPI(), account);
    setAccount(null);
    setSignedIn(false);
  }, [account]);

  const closeWhatsNew = useCallback(() => {
    setWhatsNew(false);
    getElectronAPI()?.store.set('lastSeenVersion', RELEASE_NOTES.version).catch(() => {});
  }, []);

  const channelViewShown = lang != null && signedIn === true && list.channels.length > 0;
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
  );

  if (lang === undefined) return <LoadingScreen />;
  if (lang === null) return <LanguagePicker onPick={setLang} />;

  let screen;
  if (signedIn === undefined) screen = <LoadingScreen />;
  else if (!signedIn) screen = <LoginScreen onSignedIn={onSignedIn} />;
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
      />
    );

  return (
    <LanguageProvider initial={lang}>
      {screen}
      {channelViewShown && (
        <SettingsDialog
          open={settingsOpen}
          onClose={() => setSettingsOpen(false)}
          account={account}
          onSignOut={onSignOut}
          channels={list.channels}
          bridge={getElectronAPI()}
          mediaDir={getMediaDir()}
          forgetCache={(h) => view.current?.forgetCache(h)}
        />
      )}
      {whatsNew && signedIn !== undefined && <WhatsNewDialog notes={RELEASE_NOTES} onClose={closeWhatsNew} />}
    </LanguageProvider>
  );
}
