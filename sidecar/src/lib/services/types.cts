// What the services use of the rest of the engine, as the least each needs:
// the shared dependencies every command handler gets (lib/engine), and the
// shape of a command handler.

/** A post as the archive hands it out (the fields the services read). */
export interface ArchivedPost {
  raw_id: number;
  published_at: string;
  updated_at: string;
  views?: number | null;
  forwards?: number | null;
  reactions?: number | null;
  media_path?: string | null;
  [field: string]: unknown;
}

/** An archived channel's record. */
export interface ArchivedChannel {
  handle: string;
  name?: string | null;
  subs?: number | null;
  postCount?: number;
  lastSeenAt?: string | null;
}

/** A subscriber-count snapshot, oldest first. */
export interface Snapshot {
  at: string;
  subs: number;
}

export interface ArchiveLike {
  channels(): ArchivedChannel[];
  posts(handle: string, options?: { since?: string; limit?: number; beforeId?: number }): ArchivedPost[];
  channelSnapshots(handle: string): Snapshot[];
  /** The archive's connection for SQL readers (sources, citations); null while locked. */
  readable?(): import('better-sqlite3').Database | null;
}

export interface StoreLike {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
}

/** Context of one command: its progress notices and diagnostics. */
export interface CommandContext {
  notify: (progress: unknown) => void;
  log?: (msg: string) => void;
}

export interface BackendLike {
  execute(command: string, args: Record<string, unknown>, ctx: CommandContext): Promise<unknown>;
}

/** The app credentials the page last sent ({api_id, api_hash}). */
export type Credentials = Record<string, unknown>;

/** The content search of the atlas, as the agent API calls it. */
export type SearchFn = (args: { query: string; k: number; handles?: string[] }) => Promise<unknown>;

/** The dependencies every handler shares (lib/engine's `shared`). */
export interface ServiceDeps {
  appDir: string;
  env?: Record<string, string | undefined>;
  store?: StoreLike | null;
  archive?: ArchiveLike | null;
  backend: BackendLike;
  credentials?: () => Credentials | null;
  notify?: (progress: unknown) => void;
  log?: (msg: string) => void;
  search?: SearchFn;
}

/** A command's implementation: its arguments (an object) to its result. */
export type Command = (args: Record<string, unknown>, ctx?: CommandContext) => Promise<unknown>;

/** One part of the services: its commands and how it stops. */
export interface ServicePart {
  commands: Record<string, Command>;
  shutdown(): void;
}
