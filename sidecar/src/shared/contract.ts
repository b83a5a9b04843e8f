// The contract between the page and the engine: every engine command, what it
// takes and answers, and every progress notice. The engine and the page's
// engine client both compile this one file (plain TypeScript, no imports, no
// platform types), so neither can drift from the other.

/** Any JSON value: what a command takes and answers, and what the store keeps. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/** How a command travels. */
export interface EngineCommandRule {
  /** Sent with `api_id` and `api_hash`, which the engine checks before anything else. */
  readonly credentials: boolean;
  /** Answered only for a signed-in account (AUTH_KEY_UNREGISTERED otherwise). */
  readonly session: boolean;
}

const SIGN_IN = { credentials: true, session: false } as const;
const TELEGRAM = { credentials: true, session: true } as const;
/** Answered from what the engine keeps (archive, atlas): the credentials travel, no session is needed. */
const LOCAL = { credentials: true, session: false } as const;
const SERVICE = { credentials: false, session: false } as const;

/**
 * The one table of engine commands. `content_topics` reads the archive's
 * topic map only, as `content_atlas` does, so it needs no session.
 */
export const ENGINE_COMMANDS = {
  auth_start: SIGN_IN,
  auth_resend: SIGN_IN,
  auth_code: SIGN_IN,
  auth_password: SIGN_IN,
  auth_qr_start: SIGN_IN,
  auth_qr_poll: SIGN_IN,
  auth_qr_cancel: SIGN_IN,
  auth_status: SIGN_IN,
  sign_out: SIGN_IN,
  preview_channel: TELEGRAM,
  scan_channel: TELEGRAM,
  refresh_channel: TELEGRAM,
  refresh_all: TELEGRAM,
  refresh_all_status: SERVICE,
  cancel_background_scan: SERVICE,
  get_message_stats: TELEGRAM,
  content_topics: LOCAL,
  content_atlas: LOCAL,
  content_search: LOCAL,
  get_post: TELEGRAM,
  sync_status: SERVICE,
  sync_set_config: SERVICE,
  sync_push_channel: SERVICE,
  sync_push_channel_auto: SERVICE,
  sync_push_all: SERVICE,
  sync_start_drain: SERVICE,
  sync_stop_drain: SERVICE,
  ai_settings_get: SERVICE,
  ai_settings_verify: SERVICE,
  ai_settings_clear: SERVICE,
  local_api_status: SERVICE,
  local_api_configure: SERVICE,
  channel_sources: LOCAL,
  channel_cited_by: LOCAL,
  channel_network: LOCAL,
  export_network_gexf: LOCAL,
  export_archive_jsonl: LOCAL,
  alerts_list: SERVICE,
  alerts_save: SERVICE,
} as const satisfies Record<string, EngineCommandRule>;

/** The name of an engine command. */
export type EngineCommand = keyof typeof ENGINE_COMMANDS;

/** Every command name, in table order. */
export const ENGINE_COMMAND_NAMES = Object.keys(ENGINE_COMMANDS) as EngineCommand[];

/** Whether `name` is a command of the table (own entries only: "toString" is not). */
export function isEngineCommand(name: unknown): name is EngineCommand {
  return typeof name === 'string' && Object.prototype.hasOwnProperty.call(ENGINE_COMMANDS, name);
}

/** Whether `command` is sent with the app credentials (unknown names: no). */
export function needsCredentials(command: string): boolean {
  return isEngineCommand(command) && ENGINE_COMMANDS[command].credentials;
}

/** Whether `command` needs a signed-in account (unknown names: no). */
export function needsSession(command: string): boolean {
  return isEngineCommand(command) && ENGINE_COMMANDS[command].session;
}

/**
 * The names of the commands whose `rule` is `value`: what a backend checks
 * before it runs a command (`commandsWhere('session')`,
 * `commandsWhere('credentials', false)`).
 */
export function commandsWhere(rule: keyof EngineCommandRule, value = true): Set<string> {
  return new Set(ENGINE_COMMAND_NAMES.filter((name) => ENGINE_COMMANDS[name][rule] === value));
}

// --- what travels -------------------------------------------------------------

/** The app credentials, as typed by the user (the engine also takes a number). */
export interface Credentials {
  api_id: string | number;
  api_hash: string;
}

/** A count of one reaction on a post. */
export interface ReactionCount {
  emoji: string;
  count: number;
}

/** One post as a backend hands it out (scan, refresh, background batches, get_post). */
export interface RawPost {
  /** The Telegram message id. */
  id: number;
  published_at?: string | null;
  text?: string | null;
  has_media?: boolean;
  /** "photo", "video", "document", ... when the post has media. */
  media_kind?: string | null;
  /** Where the engine saved the media's picture, under the media folder. */
  media_path?: string | null;
  views?: number | null;
  forwards?: number | null;
  reactions?: number | null;
  reactions_breakdown?: ReactionCount[] | null;
  replies?: number | null;
  edited_at?: string | null;
  grouped_id?: string | null;
}

/** A post as the archive answers it (get_post of an archived post, the agent API). */
export interface ArchivedPost extends Omit<RawPost, 'id'> {
  raw_id: number;
  first_seen_at: string;
  updated_at: string;
}

/** The signed-in account. */
export interface AccountUser {
  phone?: string;
  [key: string]: JsonValue | undefined;
}

/** Answers of the sign-in commands and of `auth_status`. */
export type AuthResult =
  | { status: 'code_sent'; via_app: boolean; type?: string; timeout?: number; [key: string]: JsonValue | undefined }
  | { status: 'password_required'; hint?: string | null; [key: string]: JsonValue | undefined }
  | { status: 'qr_pending'; url: string; expires?: number | string; [key: string]: JsonValue | undefined }
  | { status: 'authorized'; user?: AccountUser }
  | { status: 'unauthorized' };

/** Channel-wide fields of a scan or refresh result. */
export interface ChannelFields {
  handle?: string;
  subscribers_count?: number;
  channel_title?: string;
  can_view_stats?: boolean;
  stats_dc?: JsonValue;
}

export interface ScanResult extends ChannelFields {
  posts?: RawPost[];
}

export interface RefreshResult extends ChannelFields {
  refreshed_posts?: RawPost[];
  delta_posts?: RawPost[];
}

export interface PreviewResult {
  status: 'success' | string;
  handle?: string;
  name?: string;
  subs?: number;
  description?: string;
  posts?: number;
  avgViews?: number;
  er?: number | string;
}

/** Arguments of each command, without the credentials the client adds. */
export interface CommandArgs {
  auth_start: { phone: string };
  auth_resend: Record<string, never>;
  auth_code: { phone?: string; code: string; password?: string | null };
  auth_password: { password: string };
  auth_qr_start: Record<string, never>;
  auth_qr_poll: Record<string, never>;
  auth_qr_cancel: Record<string, never>;
  auth_status: Record<string, never>;
  sign_out: Record<string, never>;
  preview_channel: { username: string };
  scan_channel: { username: string; offset_id?: number };
  refresh_channel: { username: string; since_id?: number; ids?: number[] };
  /** `handles`: the channels to refresh; left out, the stored channel list. */
  refresh_all: { handles?: string[] };
  refresh_all_status: Record<string, never>;
  cancel_background_scan: Record<string, never>;
  get_message_stats: { username: string; msg_id: number | string };
  content_topics: { handles: string[] };
  /** `map` and `from`: the next page of a map whose first answer had fewer points than its `total`. */
  content_atlas: { handles: string[]; map?: string; from?: number };
  content_search: { query?: string; k?: number; hyde?: boolean; handles?: string[]; by_handle?: string; by_raw_id?: number | string };
  get_post: { handle: string; raw_id: number | string };
  sync_status: Record<string, never>;
  sync_set_config: { [key: string]: JsonValue };
  sync_push_channel: { handle: string };
  sync_push_channel_auto: { handle: string };
  sync_push_all: Record<string, never>;
  sync_start_drain: Record<string, never>;
  sync_stop_drain: Record<string, never>;
  ai_settings_get: Record<string, never>;
  ai_settings_verify: { api_key: string };
  ai_settings_clear: Record<string, never>;
  local_api_status: Record<string, never>;
  local_api_configure: { enabled?: boolean; port?: number; regenerate_token?: boolean };
  channel_sources: { handle: string; range: DashboardRange };
  channel_cited_by: { handle: string; range: DashboardRange };
  channel_network: { range: DashboardRange; top?: number };
  export_network_gexf: { range: DashboardRange };
  export_archive_jsonl: { handle?: string };
  alerts_list: Record<string, never>;
  alerts_save: { rules: AlertRule[]; settings: { views_factor: number | null } };
}

/** What each command answers. Commands whose answer the page only passes on are JSON. */
export interface CommandResults {
  auth_start: AuthResult;
  auth_resend: AuthResult;
  auth_code: AuthResult;
  auth_password: AuthResult;
  auth_qr_start: AuthResult;
  auth_qr_poll: AuthResult;
  auth_qr_cancel: null;
  auth_status: AuthResult;
  sign_out: { status: 'signed_out' } | null;
  preview_channel: PreviewResult;
  scan_channel: ScanResult;
  refresh_channel: RefreshResult;
  /** Answered as the cycle starts (or, when one runs, with where it stands); notices follow. */
  refresh_all: RefreshCycleState & { status: 'started' };
  refresh_all_status: RefreshCycleState;
  cancel_background_scan: { status: 'cancelled'; cancelled: number };
  /** `points`: cumulative views over the post's first two weeks; `reason` when not available. */
  get_message_stats: { available: boolean; points: number[]; msg_id?: number; published_at?: string; span_ms?: number; reason?: string };
  content_topics: { status: string; profiles?: { [handle: string]: JsonValue } };
  content_atlas: AtlasAnswer;
  content_search: { [key: string]: JsonValue };
  get_post: RawPost | ArchivedPost;
  sync_status: { [key: string]: JsonValue };
  sync_set_config: { [key: string]: JsonValue };
  sync_push_channel: JsonValue;
  sync_push_channel_auto: JsonValue;
  sync_push_all: JsonValue;
  sync_start_drain: JsonValue;
  sync_stop_drain: JsonValue;
  ai_settings_get: { verified: boolean; hasKey: boolean; keyHint: string | null; embedModel: string };
  ai_settings_verify: { ok: true } | { ok: false; error: string };
  ai_settings_clear: null;
  local_api_status: LocalApiStatus;
  local_api_configure: LocalApiStatus;
  channel_sources: SourcesResult;
  channel_cited_by: CitedByResult;
  channel_network: NetworkResult;
  export_network_gexf: ExportFile;
  export_archive_jsonl: ExportFile;
  alerts_list: AlertsState;
  alerts_save: AlertsState;
}

/** A dashboard range: windows.ts's RANGES (this file imports nothing). */
export type DashboardRange = '24h' | '7d' | '30d' | '90d' | 'all';

/** A channel this one forwards from or mentions; `key` is the handle, else `id:<channel_id>`. */
export interface SourceRow {
  key: string;
  handle: string | null;
  channel_id: string | null;
  title: string | null;
  forwards: number;
  mentions: number;
  /** Distinct posts of this channel that forward from or mention the source. */
  posts: number;
  /** posts / the channel's posts in the range (0..1). */
  share: number;
  /** Views those posts earned in this channel. */
  views: number;
  /** The source is in the user's channel list. */
  tracked: boolean;
}

export interface SourcesResult {
  handle: string;
  range: DashboardRange;
  posts: number;
  /** Sorted by posts desc, then key. */
  sources: SourceRow[];
  /** Hidden and user forward origins, counted only here. */
  hidden: { forwards: number; posts: number; views: number };
}

export interface CitedByRow {
  handle: string;
  title: string | null;
  forwards: number;
  mentions: number;
  posts: number;
  /** Up to 3 newest such posts, text cut to 200 characters. */
  recent: { handle: string; raw_id: number; published_at: string | null; text: string }[];
}

export interface CitedByResult {
  handle: string;
  range: DashboardRange;
  cited_by: CitedByRow[];
}

export interface NetNode {
  key: string;
  handle: string | null;
  title: string | null;
  subs: number | null;
  tracked: boolean;
}

export interface NetEdge {
  /** The citing channel's key. */
  from: string;
  /** The source's key. */
  to: string;
  forwards: number;
  mentions: number;
  /** forwards + mentions in the range. */
  weight: number;
}

export interface NetworkResult {
  range: DashboardRange;
  nodes: NetNode[];
  edges: NetEdge[];
}

/** A post on the content map. */
export interface AtlasPointResult {
  x: number;
  y: number;
  channel: string;
  rawId: number;
  views: number;
  /** At most 200 characters. */
  text: string;
  topic: string;
  date?: string;
}

/**
 * A content map, or one page of its points. A map of more posts than its
 * fitted sample is answered in pages: the first holds the fitted posts (the
 * sample's map), each later one, asked for with `map` and `from`, the posts
 * placed since among them; placed posts never lie outside the fitted posts'
 * extent. Labels, centroids and profiles are those of the points placed so
 * far, final on the page that ends the map.
 */
export interface AtlasAnswer {
  status: 'success' | 'empty';
  mode: 'provider' | 'local';
  /** Which map the points belong to: a page asked for with another id starts the current map over (`from` 0). */
  map: string;
  /** The place of this answer's first point among the map's points. */
  from: number;
  /** How many points the whole map has. */
  total: number;
  /** The first `fitted` points were laid out by the fit, the others placed by their nearest fitted neighbours. */
  fitted: number;
  channels: string[];
  points: AtlasPointResult[];
  topicLabels: { x: number; y: number; name: string }[];
  centroids: { x: number; y: number; channel: string }[];
  channelTopics: { [handle: string]: { id: string; name: string; weight: number }[] };
}

/** A file the engine wrote for the page to save. */
export interface ExportFile {
  filename: string;
  text: string;
}


export interface LocalApiStatus {
  running: boolean;
  enabled: boolean;
  url?: string;
  configured_port: number;
  token?: string;
  discovery_file: string;
  mcp_shim: string;
}

// --- progress notices ---------------------------------------------------------

/** Common fields of a background pass's notices. */
interface PassNotice {
  handle: string;
  total_so_far?: number;
  cap?: number;
}

/** A batch of older posts; with `wait_seconds` and no posts, the pass waits out a flood limit. */
export interface BackgroundNotice extends PassNotice {
  type: 'background';
  new_posts: RawPost[];
  wait_seconds?: number;
}

export interface BackgroundCompleteNotice extends PassNotice {
  type: 'background_complete';
}

/** A pass that ended early: cancelled, replaced or failed. */
export interface BackgroundErrorNotice extends PassNotice {
  type: 'background_error';
  error: string;
  cancelled?: boolean;
  wait_seconds?: number;
}

export interface AtlasProgressNotice {
  type: 'atlas_progress';
  done: number;
  total: number;
}

export interface AtlasProjectingNotice {
  type: 'atlas_projecting';
  count: number;
}

export interface AtlasTopicsNotice {
  type: 'atlas_topics';
}

export interface AtlasCompleteNotice {
  type: 'atlas_complete';
}

/** The channel list was written by the agent API. */
export interface ChannelsChangedNotice {
  type: 'channels_changed';
}

/** Cloud sync stopped draining the server's queue. */
export interface SyncDrainStoppedNotice {
  type: 'sync_drain_stopped';
  error: string;
}

/** Every progress notice the engine sends (`{"progress": notice}`). */
/** Where a refresh of every channel stands. */
export interface RefreshCycleState {
  running: boolean;
  done: number;
  total: number;
  failed: number;
}

/** One channel of a refresh cycle is done: its new posts, or the error. */
export interface RefreshCycleNotice {
  type: 'refresh_cycle';
  handle: string;
  done: number;
  total: number;
  new_posts?: RawPost[];
  subscribers_count?: number | null;
  channel_title?: string | null;
  error?: string;
}

/** Every channel of the cycle is done. */
export interface RefreshCycleCompleteNotice {
  type: 'refresh_cycle_complete';
  done: number;
  total: number;
  failed: number;
}

export type ProgressNotice =
  | RefreshCycleNotice
  | RefreshCycleCompleteNotice
  | BackgroundNotice
  | BackgroundCompleteNotice
  | BackgroundErrorNotice
  | AtlasProgressNotice
  | AtlasProjectingNotice
  | AtlasTopicsNotice
  | AtlasCompleteNotice
  | ChannelsChangedNotice
  | SyncDrainStoppedNotice;

/** A saved alert rule: a keyword or regular expression for one channel (or all, `handle` null). */
export interface AlertRule {
  id: string;
  handle: string | null;
  kind: 'keyword' | 'regex';
  pattern: string;
  enabled: boolean;
}

/** Answer of `alerts_list` and `alerts_save`. */
export interface AlertsState {
  rules: AlertRule[];
  settings: { views_factor: number | null };
}

/** The notice sent when a newly archived post matches a rule, or its views outrun the channel's usual curve. */
export interface AlertNotice {
  type: 'alert';
  alert: {
    rule_id: string | null;
    kind: 'keyword' | 'regex' | 'views';
    handle: string;
    title: string | null;
    raw_id: number;
    published_at: string | null;
    /** The post's first 140 characters. */
    excerpt: string;
    factor?: number;
  };
}
