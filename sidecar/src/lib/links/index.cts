// The engine's commands over the archive's link data: a channel's sources and
// who cites it, the network of tracked channels, and the exports.
import type { Archive } from '../archive.cjs';
import { canonicalHandle } from '../archive.cjs';
import type { Args, CommandHandler } from '../protocol.cjs';
import type { JsonValue } from '../../shared/contract.js';
import { channelCitedBy, channelNetwork, channelSources, rangeOf } from './queries.cjs';
import { archiveJsonl, gexf } from './exports.cjs';
import { Alerts, usualDayViews } from './alerts.cjs';

/** What the queries read: the archive's connection and its channels. */
export interface LinkSource {
  readable(): import('better-sqlite3').Database | null;
  channels(): Array<{ handle: string }>;
}

/** What the queries need. */
export interface QueryDeps {
  archive: LinkSource | null;
  /** The page's store: its `channels` key is the user's channel list. */
  store?: { get(key: string): Promise<JsonValue> } | null;
  now?: () => number;
}

export interface LinksDeps {
  archive: Archive | null;
  /** The page's store: its `channels` key is the user's channel list. */
  store?: { get(key: string): Promise<JsonValue> } | null;
  now?: () => number;
  /** A notice outside any command (alerts). */
  notify?: (notice: JsonValue) => void;
  log?: (msg: string) => void;
}

/** The user's channel list as canonical handles; the archived channels when the list cannot be read. */
export async function trackedHandles(deps: QueryDeps): Promise<Set<string>> {
  try {
    const list = deps.store ? await deps.store.get('channels') : null;
    if (Array.isArray(list)) {
      const out = new Set<string>();
      for (const r of list) {
        const h = r && typeof r === 'object' && !Array.isArray(r) ? canonicalHandle(r.handle) : null;
        if (h) out.add(h);
      }
      return out;
    }
  } catch {
    // Fall back to the archive below.
  }
  return new Set(deps.archive ? deps.archive.channels().map((c) => c.handle) : []);
}

function handleArg(v: unknown): string {
  const h = canonicalHandle(v);
  if (!h) throw new Error(`not a channel: ${String(v)}`);
  return h;
}

function stamp(now: number): string {
  return new Date(now).toISOString().slice(0, 10);
}

/** The queries as one object, for the commands and the agent API. */
export class LinkQueries {
  constructor(private readonly deps: QueryDeps) {}

  private db() {
    const db = this.deps.archive ? this.deps.archive.readable() : null;
    if (!db) throw new Error('the post archive is unavailable');
    return db;
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  async sources(handle: unknown, range: unknown) {
    return channelSources(this.db(), handleArg(handle), rangeOf(range), await trackedHandles(this.deps), this.now());
  }

  async citedBy(handle: unknown, range: unknown) {
    return channelCitedBy(this.db(), handleArg(handle), rangeOf(range), await trackedHandles(this.deps), this.now());
  }

  async network(range: unknown, top: unknown) {
    const n = typeof top === 'number' && Number.isSafeInteger(top) && top >= 0 ? Math.min(top, 100) : 10;
    return channelNetwork(this.db(), rangeOf(range), await trackedHandles(this.deps), this.now(), n);
  }

  async gexf(range: unknown) {
    const net = await this.network(range, undefined);
    return { filename: `korvane-network-${net.range}-${stamp(this.now())}.gexf`, text: gexf(net.nodes, net.edges, new Date(this.now())) };
  }

  jsonl(handle: unknown) {
    const h = handle === undefined || handle === null || handle === '' ? null : handleArg(handle);
    const name = h ? h.slice(1) : 'all';
    return { filename: `korvane-archive-${name}-${stamp(this.now())}.jsonl`, text: archiveJsonl(this.db(), h) };
  }
}

/** The link commands as an engine handler. */
export function createLinks(deps: LinksDeps): CommandHandler & { queries: LinkQueries } {
  const queries = new LinkQueries(deps);
  let alerts: Alerts | null = null;
  const alertsOf = (): Alerts => {
    const db = deps.archive ? deps.archive.readable() : null;
    if (!db) throw new Error('the post archive is unavailable');
    return (alerts ??= new Alerts(db));
  };
  const archive = deps.archive;
  if (archive && deps.notify) {
    const notify = deps.notify;
    const titles = (): Map<string, string | null> => new Map(archive.channels().map((c) => [c.handle, c.name]));
    archive.onNewPosts = (posts) => {
      let names: Map<string, string | null> | null = null;
      for (const n of alertsOf().matchNew(posts, (h) => (names ??= titles()).get(h) ?? null)) notify(n as unknown as JsonValue);
    };
    archive.onViews = (posts) => {
      let names: Map<string, string | null> | null = null;
      const now = deps.now ? deps.now() : Date.now();
      const found = alertsOf().matchViews(posts, (h) => usualDayViews(archive, h, now), (h) => (names ??= titles()).get(h) ?? null, now);
      for (const n of found) notify(n as unknown as JsonValue);
    };
  }
  const table: Record<string, (a: Args) => Promise<unknown> | unknown> = {
    channel_sources: (a) => queries.sources(a.handle, a.range),
    channel_cited_by: (a) => queries.citedBy(a.handle, a.range),
    channel_network: (a) => queries.network(a.range, a.top),
    export_network_gexf: (a) => queries.gexf(a.range),
    export_archive_jsonl: (a) => queries.jsonl(a.handle),
    alerts_list: () => alertsOf().list(),
    alerts_save: (a) => alertsOf().save(a.rules, a.settings),
  };
  return {
    queries,
    commands: Object.keys(table),
    has: (c) => Object.prototype.hasOwnProperty.call(table, c),
    async execute(command, args) {
      return table[command](args || {});
    },
  };
}
