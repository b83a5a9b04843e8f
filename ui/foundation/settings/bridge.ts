// The part of the native API the Settings dialog works with. The app root
// hands it down; the tabs never reach for the page-global bridge.
import type { ElectronAPI } from '../bridge';

export type SettingsBridge = Pick<ElectronAPI, 'store' | 'updater' | 'sync' | 'ai' | 'localApi' | 'alerts'>;
