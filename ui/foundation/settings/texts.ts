// The Settings dialog's texts. The dialog speaks English whatever the page's
// language is, so its texts live here and not in the page's text tables.
import type { SettingsTab } from './tabs';

/** Each tab's name in the list and as the title, and the description under the title. */
export const TAB_TEXT: Record<SettingsTab, { title: string; description: string }> = {
  account: { title: 'Account', description: 'Manage your Telegram account and session.' },
  sync: { title: 'Sync', description: 'Push channel analytics from this computer to your Korvane Cloud Sync server.' },
  appearance: { title: 'Appearance', description: 'Language and visual preferences.' },
  ai: { title: 'AI', description: 'Connect your OpenRouter key to power semantic search and the post atlas.' },
  agentApi: { title: 'Agent API', description: 'Let a local AI agent read your analytics and manage ad targeting.' },
  alerts: { title: 'Alerts', description: 'Desktop notifications when a refresh finds a post you watch for, or one taking off.' },
  shortcuts: { title: 'Shortcuts', description: 'Keyboard shortcuts for common actions.' },
  data: { title: 'Data & Export', description: 'Local cache, media storage and CSV export.' },
  about: { title: 'About', description: 'Version, updates and project info.' },
};

export const FRAME_TEXT = {
  preferences: 'Preferences',
  close: 'Close',
} as const;

export const ACCOUNT_TEXT = {
  account: 'account',
  notSet: 'not set',
  status: 'status',
  demoMode: 'Demo mode',
  connected: 'Connected',
  apiCredentials: 'api credentials',
  configured: 'configured',
  builtIn: 'built-in',
  session: 'session',
  sessionStored: 'Stored locally on this computer',
  demoNote: "You're exploring in demo mode. Sign in to connect a real Telegram account and load your channels.",
  signIn: 'Sign in',
  signOut: 'Sign out',
  signOutNote: 'Signing out wipes the local Telegram session on this computer. Your cached channel data is kept.',
} as const;

export const APPEARANCE_TEXT = {
  language: 'Language',
  languageDescription: 'Interface language. Applies instantly.',
  theme: 'Theme',
  themeDescription: 'Korvane is designed for a dark interface.',
  dark: 'Dark',
} as const;

export const SYNC_TEXT = {
  cloudSync: 'Cloud Sync',
  cloudSyncDescription: "Push this computer's channel scans to your server so cloud users can read them.",
  drain: 'Drain fetch queue',
  drainDescription: 'Let this node auto-scan channels cloud users request (autonomous Telegram activity — requires login).',
  serverUrl: 'Server URL',
  serverUrlDescription: 'Your Korvane sync server. Dev default: ',
  nodeToken: 'Node token',
  nodeTokenDescription: "Bearer token for this node (korvane-server node add '…').",
  nodeTokenPlaceholder: 'paste node token',
  syncNow: 'Sync now',
  syncing: 'Syncing…',
  saved: 'saved',
  lastSync: 'last sync: ',
  lastResult: 'Last sync result',
  postsSent: ' posts sent',
  noResults: 'No tracked channels with cached scans yet.',
} as const;

export const AI_TEXT = {
  provider: 'provider',
  embedModel: 'embedding model',
  status: 'status',
  verified: 'Connected & verified',
  unverified: 'Key set (unverified)',
  noKey: 'No key',
  key: 'key',
  keyLabel: 'OpenRouter API key',
  keyPageBefore: 'Create a key at ',
  storedBefore: '. Stored only on this computer (',
  storedAfter: ') — never uploaded.',
  verify: 'Verify & save',
  verifying: 'Verifying…',
  remove: 'Remove key',
  removePrompt: 'Remove your OpenRouter key? Semantic search, the post atlas and HyDE will stop working until you add a key again.',
  verifiedOk: '✓ verified',
  noteVerified:
    'Your key powers the semantic post atlas, hybrid search and HyDE query expansion. Costs are billed by OpenRouter on your account.',
  // Without a key the engine still draws the atlas and searches, from the posts' words.
  noteUnverified:
    'A verified OpenRouter key gives the semantic post atlas, provider embeddings and HyDE (LLM query expansion). Without one, the atlas is drawn locally from the words of the posts.',
} as const;

/** Texts of the verification error codes that have one; other codes show as they came. */
export const AI_ERROR_TEXT: Readonly<Record<string, string>> = {
  invalid_key: 'Invalid key — OpenRouter rejected it (401).',
  no_credit: 'Key is valid but has no credit (402). Add credit on OpenRouter.',
  empty: 'Enter a key first.',
  unavailable: 'AI engine unavailable in this build.',
};

export const AGENT_API_TEXT = {
  status: 'status',
  running: 'Running',
  stopped: 'Stopped',
  address: 'address',
  token: 'token',
  configFile: 'config file',
  start: 'Start server',
  stop: 'Stop server',
  working: 'Working…',
  copyToken: 'Copy token',
  copyCurl: 'Copy curl',
  newToken: 'New token',
  newTokenPrompt: 'Generate a new token? Any agent using the current one stops working until you update it.',
  copied: '✓ copied',
  connect: 'Connect an agent',
  connectDescription:
    'Register the MCP shim so Claude Code / Codex / opencode get typed Korvane tools. It reads the address and token from the config file above — nothing to paste.',
  copy: 'Copy',
  noteRunning:
    'The server listens on 127.0.0.1 only and requires the bearer token above. Browsers are refused outright. It stops when Korvane quits.',
  noteStopped:
    'Off by default. When on, a local process holding the token can read your cached channel analytics and start Telegram scans on your account.',
} as const;

export const SHORTCUTS_TEXT = {
  addChannel: 'Add a channel',
  openSettings: 'Open settings',
  fullRescan: 'Full re-scan (also ⇧-click)',
  on: ' · on ',
  refresh: 'Refresh',
  closeDialog: 'Close this dialog',
  click: 'click',
} as const;

export const DATA_TEXT = {
  trackedChannels: 'tracked channels',
  cacheLocation: 'cache location',
  media: 'media',
  mediaNote: ' — thumbnails as files on disk',
  export: 'Export',
  exportBefore: "Export a channel's posts to CSV from the ",
  exportButton: 'Export',
  exportAfter: ' button in the channel toolbar. It includes views, forwards, reactions and dates for the selected range.',
  clearHeading: 'Clear cache',
  clearNote: 'Removes cached posts/analytics for all channels. Your channel list and Telegram session are kept; posts re-download on the next refresh.',
  clear: 'Clear cached data',
  clearing: 'Clearing…',
  clearPrompt: 'Clear all cached posts and analytics for every channel?\nYour channel list and login stay. Posts re-download on next refresh.',
  cleared: 'cache cleared',
} as const;

export const ABOUT_TEXT = {
  checking: 'Checking for updates…',
  available: 'Update available: ',
  none: 'You’re on the latest version.',
  failed: 'Update check failed: ',
  downloaded: 'Update downloaded — ready to install.',
  app: 'app',
  appName: 'Korvane for Linux',
  version: 'version',
  bundle: 'bundle',
  engine: 'engine',
  engineValue: 'GTK 3 + WebKitGTK 4.1 shell (C++20), Node.js engine',
  check: 'Check for updates',
  install: 'Restart & install',
  note: 'Updates download in the background and install on restart. Built for Linux x86_64; every update is checked against its minisign signature before it is installed.',
} as const;
