// Sign-in to the simulated Telegram: phone code, cloud password, QR login and
// a session that outlives the process. Error texts are Telegram's own, since
// the login screen and the error classifier read them.

import crypto from 'node:crypto';
import { rng, mix } from './random.cjs';
import type { SimConfig } from './config.cjs';

export const SESSION_KEY = 'sim.session';
const FIRST = ['Alex', 'Maria', 'Dmitry', 'Sofia', 'Jamie', 'Ivan', 'Elena', 'Sam'];
const LAST = ['Morgan', 'Petrova', 'Volkov', 'Reyes', 'Kim', 'Novak', 'Lee', 'Orlova'];

function tgError(code: string, text: string, request: string): Error {
  return new Error(`${code}: ${text} (caused by ${request})`);
}

/** Constant-time text comparison, so a wrong guess learns nothing from timing. */
function sameSecret(a: string, b: string): boolean {
  const ha = crypto.createHash('sha256').update(String(a)).digest();
  const hb = crypto.createHash('sha256').update(String(b)).digest();
  return crypto.timingSafeEqual(ha, hb);
}

/** Digits of a phone number; throws PHONE_NUMBER_INVALID when it cannot be one. */
function phoneDigits(phone: unknown, request: string): string {
  const digits = typeof phone === 'string' || typeof phone === 'number' ? String(phone).replace(/\D/g, '') : '';
  if (digits.length < 7 || digits.length > 15) throw tgError('PHONE_NUMBER_INVALID', 'The phone number is invalid', request);
  return digits;
}

/** Accounts whose number ends in 7 have two-step verification on. */
export function needsPassword(digits: string): boolean {
  return digits.endsWith('7');
}

/** The engine's own records, kept apart from the page's keys. */
export interface StateStore {
  getState(key: string): Promise<unknown>;
  setState(key: string, value: unknown): Promise<void>;
}

/** The signed-in account as sign-in answers report it. */
export interface SimUser {
  id: number;
  phone: string;
  first_name: string;
  last_name: string;
  username: null;
}

/** The saved session (engine record SESSION_KEY). */
export interface SimSession {
  user: SimUser;
  since: string;
}
type Session = SimSession;

/** The account behind a phone number (its digits), the same for every run with the seed. */
export function simUser(seed: string, digits: string): SimUser {
  const r = rng(seed, 'user', digits);
  return {
    id: mix(seed, digits) % 2_000_000_000,
    phone: `+${digits}`,
    first_name: r.pick(FIRST),
    last_name: r.pick(LAST),
    username: null,
  };
}

/** How the account got to the password step. */
type Via = 'code' | 'qr';

export interface SimAuthOptions {
  config: SimConfig;
  store: StateStore | null | undefined;
  sleep: (ms: number) => Promise<void>;
  log: (msg: string) => void;
}

export class SimAuth {
  private readonly config: SimConfig;
  private readonly store: StateStore | null | undefined;
  private readonly sleep: (ms: number) => Promise<void>;
  private readonly log: (msg: string) => void;
  /** Code sent, waiting for auth_code. */
  private pending: { digits: string; viaApp: boolean } | null = null;
  /** Code or QR accepted, waiting for auth_password. */
  private awaitingPassword: { digits: string; via: Via } | null = null;
  private qr: { generation: number; polls: number } | null = null;
  private qrGeneration = 0;
  private session: Session | null = null;
  /** Whether the saved session has been read (or a sign-in or sign-out has decided it since). */
  private loaded: boolean;
  /** The read of the saved session under way, if any. */
  private loading: Promise<void> | null = null;

  constructor({ config, store, sleep, log }: SimAuthOptions) {
    this.config = config;
    this.store = store;
    this.sleep = sleep;
    this.log = log;
    this.loaded = !store;
    // Read at once, so the first command seldom waits; a failure is read again by the next one.
    this.load().catch(() => {});
  }

  /**
   * Reads the saved session unless it has been read. While the store cannot
   * be read this rejects with its text ("store unavailable: ..."), and the
   * next call reads again: a busy database is no sign-out.
   */
  load(): Promise<void> {
    if (this.loaded || !this.store) return Promise.resolve();
    if (!this.loading) {
      this.loading = this.store.getState(SESSION_KEY).then(
        (session) => {
          this.loading = null;
          if (this.loaded) return;
          this.session = (session as Session | null) ?? null;
          this.loaded = true;
        },
        (err: Error) => {
          this.loading = null;
          this.log(`could not read the saved session: ${err.message}`);
          throw err;
        },
      );
    }
    return this.loading;
  }

  /** Keeps the session across restarts; the store thread writes in call order. */
  private save(): void {
    if (this.store) this.store.setState(SESSION_KEY, this.session).catch((err: Error) => this.log(`could not save the session: ${err.message}`));
  }

  get authorized(): boolean {
    return !!this.session;
  }

  private userFor(digits: string): SimUser {
    return simUser(this.config.seed, digits);
  }

  private authorize(digits: string): { status: 'authorized'; user: SimUser } {
    this.pending = null;
    this.awaitingPassword = null;
    this.qr = null;
    this.loaded = true;
    this.session = { user: this.userFor(digits), since: new Date(this.config.now()).toISOString() };
    this.save();
    return { status: 'authorized', user: this.session.user };
  }

  private passwordStep(digits: string, via: Via): { status: 'password_required'; hint: string } {
    this.awaitingPassword = { digits, via };
    return { status: 'password_required', hint: 'usual one' };
  }

  start({ phone }: { phone?: unknown }) {
    const req = 'SendCodeRequest';
    const digits = phoneDigits(phone, req);
    if (digits.endsWith('000')) throw tgError('FLOOD_WAIT_42', 'A wait of 42 seconds is required', req);
    // Numbers ending in 3 have no other Telegram session, so the code goes by SMS.
    const viaApp = !digits.endsWith('3');
    this.pending = { digits, viaApp };
    this.awaitingPassword = null;
    return { status: 'code_sent', via_app: viaApp, type: viaApp ? 'app' : 'sms', timeout: 60 };
  }

  resend() {
    if (!this.pending) throw tgError('PHONE_CODE_EXPIRED', 'The confirmation code has expired', 'ResendCodeRequest');
    this.pending.viaApp = false;
    return { status: 'code_sent', via_app: false, type: 'sms', timeout: 60 };
  }

  code({ phone, code, password }: { phone?: unknown; code?: unknown; password?: unknown }) {
    const req = 'SignInRequest';
    if (!this.pending) throw tgError('PHONE_CODE_EXPIRED', 'The confirmation code has expired', req);
    const digits = phoneDigits(phone ?? this.pending.digits, req);
    if (digits !== this.pending.digits) throw tgError('PHONE_NUMBER_INVALID', 'The phone number does not match the one the code was sent to', req);
    const typed = typeof code === 'string' || typeof code === 'number' ? String(code).replace(/\s/g, '') : '';
    if (!typed) throw tgError('PHONE_CODE_EMPTY', 'The phone code is missing', req);
    if (!sameSecret(typed, this.config.loginCode)) throw tgError('PHONE_CODE_INVALID', 'The phone code entered was invalid', req);
    this.pending = null;
    if (!needsPassword(digits)) return this.authorize(digits);
    if (typeof password === 'string' && password) return this.password({ password }, digits);
    return this.passwordStep(digits, 'code');
  }

  password({ password }: { password?: unknown }, digits: string | null = this.awaitingPassword && this.awaitingPassword.digits) {
    const req = 'CheckPasswordRequest';
    if (!digits) throw tgError('AUTH_RESTART', 'Restart the authorization process', req);
    if (typeof password !== 'string' || !password || !sameSecret(password, this.config.cloudPassword)) {
      this.awaitingPassword = { digits, via: this.awaitingPassword ? this.awaitingPassword.via : 'code' };
      throw tgError('PASSWORD_HASH_INVALID', "The provided password isn't valid", req);
    }
    return this.authorize(digits);
  }

  private qrUrl(): string {
    const r = rng(this.config.seed, 'qr', this.qrGeneration, this.qr ? this.qr.polls : 0);
    const bytes = Buffer.alloc(24);
    for (let i = 0; i < bytes.length; i++) bytes[i] = r.int(0, 255);
    return `tg://login?token=${bytes.toString('base64url')}`;
  }

  qrStart() {
    this.qrGeneration++;
    this.qr = { generation: this.qrGeneration, polls: 0 };
    this.awaitingPassword = null;
    return { status: 'qr_pending', url: this.qrUrl(), expires_in: 30 };
  }

  /** Waits one polling interval, then reports: still pending with a fresh link, or the scan's outcome. */
  async qrPoll() {
    const req = 'ExportLoginTokenRequest';
    if (!this.qr) {
      if (this.awaitingPassword && this.awaitingPassword.via === 'qr') return { status: 'password_required', hint: 'usual one' };
      throw tgError('AUTH_TOKEN_EXPIRED', 'The login token has expired', req);
    }
    const { generation } = this.qr;
    await this.sleep(this.config.qrPollMs);
    if (!this.qr || this.qr.generation !== generation) throw tgError('AUTH_TOKEN_EXPIRED', 'The login token has expired', req);
    this.qr.polls++;
    if (this.qr.polls < this.config.qrPolls) return { status: 'qr_pending', url: this.qrUrl(), expires_in: 30 };
    // The phone scanned the code.
    const digits = phoneDigits(this.config.qrPhone, req);
    this.qr = null;
    if (needsPassword(digits)) return this.passwordStep(digits, 'qr');
    return this.authorize(digits);
  }

  /** Stops a pending QR login; a finished sign-in or a pending password step is left as it is. */
  qrCancel(): null {
    if (this.qr) {
      this.qr = null;
      this.qrGeneration++;
    }
    return null;
  }

  status() {
    return this.session ? { status: 'authorized', user: this.session.user } : { status: 'unauthorized' };
  }

  signOut() {
    this.loaded = true;
    this.session = null;
    this.pending = null;
    this.awaitingPassword = null;
    this.qrCancel();
    this.save();
    return { status: 'signed_out' };
  }
}
