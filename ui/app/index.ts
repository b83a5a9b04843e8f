// The app root: composes the foundation screens and the channel view.
export { App } from './App';
export { useGlobalShortcuts, isTyping, shortcutOf, type GlobalShortcuts } from './shortcuts';
export { compareVersions } from './version';
export { RELEASE_NOTES, type ReleaseNotes } from './releaseNotes';
export { checkSession, releaseNotesDue, signOutAccount, type SessionState } from './session';
export { WhatsNewDialog } from './WhatsNewDialog';
export { LoadingScreen } from './LoadingScreen';
