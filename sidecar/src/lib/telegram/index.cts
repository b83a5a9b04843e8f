// The Telegram backend: the engine's command set over MTProto with
// @mtcute/node's TelegramClient. Sign-in by code, cloud password and QR login
// (signin.cts, qr.cts); channels resolved once (channels.cts); scans, refreshes
// and background passes (history.cts, passes.cts); view curves (stats.cts);
// thumbnails (media.cts). Failure texts begin with Telegram's error name
// (errors.cts); requests pass a budget per method family (budget.cts) and a
// time limit, so a missing network gives "Cannot connect to Telegram", not a hang.
import { checkApiCredentials } from '../credentials.cjs';
import { parseUsername } from '../handles.cjs';
import { ENGINE_COMMANDS } from '../../shared/contract.js';
import { Account, type Creds } from './account.cjs';
import { Channels } from './channels.cjs';
import { textError } from './errors.cjs';
import { channelFields, getPost, positiveInt, preview, refresh, scanPage } from './history.cjs';
import { messageStats, type ArchiveView } from './stats.cjs';
import { Thumbnails } from './media.cjs';
import { Passes, MAX_PASS_WAIT_S } from './passes.cjs';
import { QrSignIn } from './qr.cjs';
import { Sessions, SESSION_KEY, type StateStore } from './session.cjs';
import { PhoneSignIn } from './signin.cjs';
import { topicProfile } from './topics.cjs';

export { SESSION_KEY, MAX_PASS_WAIT_S };

/** The commands this backend answers; which need credentials and a session is the engine's one table. */
const COMMANDS = [
  'auth_start',
  'auth_resend',
  'auth_code',
  'auth_password',
  'auth_qr_start',
  'auth_qr_poll',
  'auth_qr_cancel',
  'auth_status',
  'sign_out',
  'preview_channel',
  'scan_channel',
  'refresh_channel',
  'cancel_background_scan',
  'get_message_stats',
  'content_topics',
  'get_post',
] as const;
type Command = (typeof COMMANDS)[number];
const TABLE: Readonly<Record<string, { credentials: boolean; session: boolean }>> = ENGINE_COMMANDS;

const NOT_SIGNED_IN = 'AUTH_KEY_UNREGISTERED: The key is not registered in the system; sign in first';

type Args = Record<string, unknown>;
type Notify = (notice: Record<string, unknown>) => void;


export interface BackendDeps {
  env?: NodeJS.ProcessEnv;
  store?: StateStore | null;
  appDir?: string | null;
  mediaDir?: string | null;
  log?: (text: string) => void;
  archive?: ArchiveView | null;
}

function envMs(v: string | undefined, fallback: number, min = 1): number {
  const n = v === undefined || v === '' ? NaN : Number(v);
  return Number.isFinite(n) && n >= min ? n : fallback;
}

export class TelegramBackend {
  private readonly account: Account;
  private readonly phone: PhoneSignIn;
  private readonly qr: QrSignIn;
  private readonly channels: Channels;
  private readonly thumbs: Thumbnails;
  private readonly passes: Passes;
  private readonly archive: ArchiveView | null;

  constructor({ env = process.env, store = null, appDir = null, mediaDir = null, log = () => {}, archive = null }: BackendDeps) {
    const timeoutMs = envMs(env.KORVANE_TG_TIMEOUT_MS, 20_000);
    // A QR poll waits this long, or until something changes (scan, new code).
    const pollMs = envMs(env.KORVANE_TG_QR_POLL_MS, 5000, 0);
    this.archive = archive;
    this.account = new Account(new Sessions(store, appDir, log), log, timeoutMs);
    this.phone = new PhoneSignIn(this.account, log);
    this.qr = new QrSignIn(this.account, this.phone, pollMs, timeoutMs);
    this.channels = new Channels(store, log);
    this.thumbs = new Thumbnails(mediaDir, log);
    this.passes = new Passes(log);
  }

  get commands(): string[] {
    return [...COMMANDS];
  }

  has(command: string): boolean {
    return (COMMANDS as readonly string[]).includes(command);
  }

  async execute(command: string, args: Args = {}, ctx: { notify: Notify } = { notify() {} }): Promise<unknown> {
    if (!this.has(command)) throw new Error(`unknown command: ${command}`);
    const rules = TABLE[command] || { credentials: true, session: false };
    const creds: Creds | null = rules.credentials ? { apiId: checkApiCredentials(args), apiHash: String(args.api_hash).toLowerCase() } : null;
    if (rules.session && creds && !(await this.account.sessions.get(creds.apiId))) throw textError(this.account.gone || NOT_SIGNED_IN);
    return this.dispatch(command as Command, args, ctx, creds as Creds);
  }

  private async dispatch(command: Command, args: Args, ctx: { notify: Notify }, creds: Creds): Promise<unknown> {
    switch (command) {
      case 'auth_start':
        this.qr.cancel();
        this.passes.cancel(undefined, true);
        await this.channels.clear();
        return this.phone.start(creds, args.phone);
      case 'auth_resend':
        return this.phone.resend(creds);
      case 'auth_code':
        return this.phone.code(creds, args);
      case 'auth_password':
        return this.phone.password(creds, args.password);
      case 'auth_qr_start':
        this.passes.cancel(undefined, true);
        await this.channels.clear();
        return this.qr.start(creds);
      case 'auth_qr_poll':
        return this.qr.poll();
      case 'auth_qr_cancel':
        return this.qr.cancel();
      case 'auth_status':
        return this.phone.status(creds);
      case 'sign_out':
        this.passes.cancel();
        this.qr.cancel();
        await this.channels.clear();
        return this.phone.signOut(creds);
      case 'preview_channel':
        return this.account.run(creds, 'channels.getFullChannel', (c) => preview(c, this.channels, args.username));
      case 'scan_channel':
        return this.scan(creds, args, ctx.notify);
      case 'refresh_channel':
        return this.account.run(creds, 'messages.getHistory', (c) => refresh(c, this.channels, this.thumbs, args));
      case 'get_post':
        return this.account.run(creds, 'channels.getMessages', (c) => getPost(c, this.channels, this.thumbs, args));
      case 'cancel_background_scan':
        return { status: 'cancelled', cancelled: this.passes.cancel() };
      case 'get_message_stats':
        return this.messageStats(creds, args);
      case 'content_topics':
        return this.topics(args);
    }
  }

  private async scan(creds: Creds, { username, offset_id }: Args, notify: Notify) {
    const offset = positiveInt(offset_id);
    const { ch, scan } = await this.account.run(creds, 'messages.getHistory', (c) =>
      this.channels.with(c, username, async (ch) => ({ ch, scan: await scanPage(c, this.channels, this.thumbs, ch, offset) })),
    );
    const { full, kept, posts, total, pinned } = scan;
    const result: Record<string, unknown> = { status: 'success', ...channelFields(ch, full), posts, total_posts: total, pinned_id: pinned ? pinned.post.id : null };
    if (!offset) {
      // The pass goes on below the oldest post sent here.
      const newest = kept.filter((it) => it !== pinned);
      const lowest = newest.length ? newest[newest.length - 1].post.id : null;
      const pinnedBelow = pinned && lowest && pinned.post.id < lowest ? 1 : 0;
      const cap = Math.max(0, Math.min(5000, total - newest.length - pinnedBelow));
      const runner = <T,>(method: string, work: (c: import('@mtcute/node').TelegramClient) => Promise<T>) => this.account.run(creds, method, work);
      result.background = this.passes.start(runner, this.thumbs, ch, lowest, cap, pinned ? pinned.post.id : null, notify);
    }
    return result;
  }

  private messageStats(creds: Creds, args: Args) {
    return messageStats((method, work) => this.account.run(creds, method, work), this.channels, this.archive, args);
  }

  private topics({ handles }: Args) {
    const profiles: Record<string, unknown> = {};
    for (const h of Array.isArray(handles) ? handles : []) {
      const name = parseUsername(h);
      if (!name) continue;
      profiles[`@${name}`] = this.archive ? topicProfile(this.archive.posts(`@${name}`, { limit: 300 })) : [];
    }
    return { status: 'success', profiles };
  }

  shutdown(): void {
    this.passes.cancel(undefined, true);
    this.qr.cancel();
    void this.account.close();
  }
}
