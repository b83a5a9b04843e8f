// The top of the page: restores language, session and channels, then shows one screen.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { LanguagePicker, LanguageProvider, loadLanguage, type Lang } from '../../i18n';
import { ChannelView } from '../../analytics/ChannelView';
import { getElectronAPI } from '../bridge';
import { useChannelList } from '../channels/useChannelList';
import { LoginScreen } from '../login';
import { Onboarding } from '../onboarding';
import type { AccountRecord, LoginRecord } from '../types';
import { ensureBaseStyles } from './globalStyle';
import { LoadingScreen } from './LoadingScreen';
import { RELEASE_NOTES } from './releaseNotes';
import { checkSession, releaseNotesDue, signOutAccount } from './session';
import { WhatsNewDialog } from './WhatsNewDialog';

export function App() {
  ensureBaseStyles();
  /** undefined: not yet known; null: no choice stored (show the picker). */
  const [lang, setLang] = useState<Lang | null | undefined>(undefined);
  const [signedIn, setSignedIn] = useState<boolean | undefined>(undefined);
  const [account, setAccount] = useState<AccountRecord | null>(null);
  const [whatsNew, setWhatsNew] = useState(false);
  const list = useChannelList();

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
      />
    );

  return (
    <LanguageProvider initial={lang}>
      {screen}
      {whatsNew && signedIn !== undefined && <WhatsNewDialog notes={RELEASE_NOTES} onClose={closeWhatsNew} />}
    </LanguageProvider>
  );
}
