// Channels by username, resolved once: the first time a username is seen it
// is resolved (contacts.resolveUsername, the method Telegram limits hardest)
// and its channel id is kept in engine_state "telegram.channels"; the library's
// storage keeps the access hash. Afterwards the channel is addressed by id
// alone, across restarts and past the library's own one-day username cache.
// It is resolved again only when Telegram answers CHANNEL_INVALID or USERNAME_*
// for it (renamed, deleted, or the name now belongs to someone else).
import type { TelegramClient, tl } from '@mtcute/node';
import { parseUsername } from '../handles.cjs';
import { errorName, textError } from './errors.cjs';
import type { StateStore } from './session.cjs';

export const CHANNELS_KEY = 'telegram.channels';

/** A channel the engine can address. */
export interface Channel {
  name: string;
  id: number;
  peer: tl.RawInputPeerChannel;
  input: tl.RawInputChannel;
  title: string;
}

/** What full channel info the engine reads. */
export interface FullInfo {
  subs: number | null;
  about: string;
  canViewStats: boolean;
  statsDc: number | null;
  pinnedId: number | null;
}

const FULL_TTL_MS = 60_000;
const STALE = /^(CHANNEL_INVALID|USERNAME_INVALID|USERNAME_NOT_OCCUPIED|USERNAME_NOT_MODIFIED|USERNAME_OCCUPIED)$/;

/** The library's marked id of a channel. */
function markedId(id: number): number {
  return -1_000_000_000_000 - id;
}

function positiveInt(v: unknown): number | null {
  return typeof v === 'number' && Number.isSafeInteger(v) && v > 0 ? v : null;
}

export class Channels {
  private ids: Record<string, number> | null = null;
  private readonly fulls = new Map<string, { at: number; full: FullInfo }>();
  /** Resolutions by username this run (a figure the tests and logs read). */
  resolves = 0;

  constructor(
    private readonly store: StateStore | null | undefined,
    private readonly log: (text: string) => void,
  ) {}

  private async known(): Promise<Record<string, number>> {
    if (this.ids) return this.ids;
    let saved: unknown = null;
    try {
      saved = this.store ? await this.store.getState(CHANNELS_KEY) : null;
    } catch (err) {
      this.log(`known channels unreadable, they are resolved again: ${(err as Error)?.message}`);
    }
    this.ids = saved && typeof saved === 'object' && !Array.isArray(saved) ? { ...(saved as Record<string, number>) } : {};
    return this.ids;
  }

  private async remember(name: string, id: number | null): Promise<void> {
    const ids = await this.known();
    if (id === null) delete ids[name];
    else ids[name] = id;
    if (this.store) await this.store.setState(CHANNELS_KEY, ids).catch((err: Error) => this.log(`known channels not saved: ${err.message}`));
  }

  /** Whether `input` names a channel resolved before (addressed without resolving it again). */
  async isKnown(input: unknown): Promise<boolean> {
    const name = parseUsername(input);
    return !!name && Object.prototype.hasOwnProperty.call(await this.known(), name);
  }

  /** Forgets every channel (a sign-out: access hashes belong to the account). */
  async clear(): Promise<void> {
    this.ids = {};
    this.fulls.clear();
    if (this.store) await this.store.setState(CHANNELS_KEY, null).catch(() => {});
  }

  /** The channel behind a typed username. */
  async channel(client: TelegramClient, input: unknown, force = false): Promise<Channel> {
    const name = parseUsername(input);
    if (!name) throw textError('USERNAME_INVALID: Nobody is using this username, or the username is unacceptable (caused by contacts.resolveUsername)');
    const ids = await this.known();
    let peer: tl.TypeInputPeer | null = null;
    if (!force && ids[name]) peer = await client.storage.peers.getById(markedId(ids[name]));
    if (!peer) {
      this.resolves++;
      peer = await client.resolvePeer(name, force);
      if (peer._ === 'inputPeerChannel') await this.remember(name, peer.channelId);
    }
    if (peer._ !== 'inputPeerChannel') throw textError(`USERNAME_INVALID: @${name} is not a channel (caused by contacts.resolveUsername)`);
    return {
      name,
      id: peer.channelId,
      peer,
      input: { _: 'inputChannel', channelId: peer.channelId, accessHash: peer.accessHash },
      title: this.titles.get(name) ?? name,
    };
  }

  private readonly titles = new Map<string, string>();

  /**
   * Runs `work` on the channel; when Telegram says the kept channel is no longer
   * what the username names, the username is resolved again and `work` runs once more.
   */
  async with<T>(client: TelegramClient, input: unknown, work: (ch: Channel) => Promise<T>): Promise<T> {
    const ch = await this.channel(client, input);
    try {
      return await work(ch);
    } catch (err) {
      if (!STALE.test(errorName(err))) throw err;
      this.log(`@${ch.name} answered ${errorName(err)}; resolving the username again`);
      await this.remember(ch.name, null);
      this.fulls.delete(ch.name);
      return work(await this.channel(client, input, true));
    }
  }

  /** Full channel info (subscribers, rights, pinned post), kept for a minute; `fresh` asks again after a second. */
  async full(client: TelegramClient, ch: Channel, fresh = true): Promise<FullInfo> {
    const kept = this.fulls.get(ch.name);
    const age = kept ? Date.now() - kept.at : Infinity;
    if (kept && (!fresh || age < 1000) && age < FULL_TTL_MS) {
      ch.title = this.titles.get(ch.name) ?? ch.title;
      return kept.full;
    }
    const res = await client.getFullChat(ch.peer);
    if (res.title) {
      ch.title = res.title;
      this.titles.set(ch.name, res.title);
    }
    const f = res.full as Partial<tl.RawChannelFull>;
    const full: FullInfo = {
      subs: Number.isFinite(f.participantsCount) ? (f.participantsCount as number) : null,
      about: f.about || '',
      canViewStats: !!f.canViewStats,
      statsDc: Number.isFinite(f.statsDc) ? (f.statsDc as number) : null,
      pinnedId: positiveInt(f.pinnedMsgId),
    };
    this.fulls.set(ch.name, { at: Date.now(), full });
    return full;
  }
}
