// The Settings dialog and the rules it is built on.
export { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
export type { SettingsBridge } from './bridge';
export { SYNC_UNLOCK_CODE, SYNC_UNLOCKED_KEY, nextUnlockBuffer } from './unlock';
export { TABS, visibleTabs, type SettingsTab } from './tabs';
