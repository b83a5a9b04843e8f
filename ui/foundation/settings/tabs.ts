// The tabs of the Settings dialog, in the order of the tab list.
import { TAB_TEXT } from './texts';

export type SettingsTab = 'account' | 'sync' | 'appearance' | 'ai' | 'agentApi' | 'alerts' | 'shortcuts' | 'data' | 'about';

/** Each tab with its title and the description under it. */
export const TABS: ReadonlyArray<{ id: SettingsTab; title: string; description: string }> = (
  ['account', 'sync', 'appearance', 'ai', 'agentApi', 'alerts', 'shortcuts', 'data', 'about'] as const
).map((id) => ({ id, ...TAB_TEXT[id] }));

/** The tabs the list shows: Sync only once it has been unlocked. */
export function visibleTabs(syncUnlocked: boolean): SettingsTab[] {
  return TABS.map((tab) => tab.id).filter((id) => id !== 'sync' || syncUnlocked);
}
