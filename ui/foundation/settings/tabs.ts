// The tabs of the Settings dialog, in the order of the tab list.
import type { TextKey } from '../../i18n';

export type SettingsTab = 'account' | 'sync' | 'appearance' | 'ai' | 'agentApi' | 'alerts' | 'shortcuts' | 'data' | 'about';

/** Each tab with the text keys of its title and of the description under it. */
export const TABS: ReadonlyArray<{ id: SettingsTab; title: TextKey; description: TextKey }> = [
  { id: 'account', title: 'settings.tab.account', description: 'settings.tab.account.description' },
  { id: 'sync', title: 'settings.tab.sync', description: 'settings.tab.sync.description' },
  { id: 'appearance', title: 'settings.tab.appearance', description: 'settings.tab.appearance.description' },
  { id: 'ai', title: 'settings.tab.ai', description: 'settings.tab.ai.description' },
  { id: 'agentApi', title: 'settings.tab.agentApi', description: 'settings.tab.agentApi.description' },
  { id: 'alerts', title: 'settings.tab.alerts', description: 'settings.tab.alerts.description' },
  { id: 'shortcuts', title: 'settings.tab.shortcuts', description: 'settings.tab.shortcuts.description' },
  { id: 'data', title: 'settings.tab.data', description: 'settings.tab.data.description' },
  { id: 'about', title: 'settings.tab.about', description: 'settings.tab.about.description' },
];

/** The tabs the list shows: Sync only once it has been unlocked. */
export function visibleTabs(syncUnlocked: boolean): SettingsTab[] {
  return TABS.map((tab) => tab.id).filter((id) => id !== 'sync' || syncUnlocked);
}
