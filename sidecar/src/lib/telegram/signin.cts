// Signing in by phone number: the code (by app, SMS, call, email...), the
// cloud password, the session check and signing out. Every state Telegram's
// sign-in can reach ends in a status the login screen shows or a failure
// text that says what the user does next.
import type { TelegramClient, User, SentCode } from '@mtcute/node';
import { Account, type Creds } from './account.cjs';
import { errorName, textError } from './errors.cjs';
import { userFields, type UserFields } from './session.cjs';

/** How long a new sign-in waits for the old session's log-out at Telegram. */
export const OLD_LOGOUT_WAIT_MS = 5000;

export const EMAIL_SETUP_TEXT =
  'EMAIL_SETUP_REQUIRED: Telegram wants this account to set up a login email before it signs in to a new app, a step Korvane cannot do. ' +
  'Sign in by QR code from the Telegram app on your phone instead, or sign in once in an official Telegram app (it asks for the email), then try again here';
export const PAYMENT_TEXT =
  'PAYMENT_REQUIRED: Telegram asks for a payment before this phone number signs in to a new app. Sign in by QR code from the Telegram app on your phone instead, or sign in once in an official Telegram app, then try again here';

export interface CodeSent {
  status: 'code_sent';
  via_app: boolean;
  /** app, sms, call, flash_call, missed_call, email, fragment, firebase, sms_word, sms_phrase */
  type: string;
  length: number;
  next_type: string;
  timeout: number | null;
}

export interface Authorized {
  status: 'authorized';
  user: UserFields;
}

export interface PasswordRequired {
  status: 'password_required';
  hint: string | null;
}

function phoneDigits(phone: unknown): string {
  const digits = typeof phone === 'string' || typeof phone === 'number' ? String(phone).replace(/\D/g, '') : '';
  if (digits.length < 7 || digits.length > 15) throw textError('PHONE_NUMBER_INVALID: The phone number is invalid');
  return digits;
}

function isUser(x: User | SentCode): x is User {
  return !('phoneCodeHash' in x);
}

function codeSent(sent: SentCode): CodeSent {
  if (sent.type === 'email_required') throw textError(EMAIL_SETUP_TEXT);
  return {
    status: 'code_sent',
    via_app: sent.type === 'app',
    type: sent.type || 'unknown',
    length: sent.length,
    next_type: sent.nextType,
    timeout: sent.timeout || null,
  };
}

export class PhoneSignIn {
  /** The code was sent to this number: waiting for auth_code. */
  private login: { phone: string; hash: string } | null = null;
  /** Waiting for auth_password after a code ('code') or a QR scan ('qr'). */
  passwordVia: 'code' | 'qr' | null = null;

  constructor(
    private readonly account: Account,
    private readonly log: (text: string) => void,
  ) {}

  /** Saves the sign-in and answers "authorized". */
  async authorized(creds: Creds, user: User): Promise<Authorized> {
    const fields = userFields({ id: user.id, phone: user.raw.phone, firstName: user.firstName, lastName: user.lastName, username: user.username });
    await this.account.sessions.save({ api_id: creds.apiId, user: fields, since: new Date().toISOString() });
    this.login = null;
    this.passwordVia = null;
    this.account.gone = null;
    return { status: 'authorized', user: fields };
  }

  /**
   * Before a new sign-in: a saved session is logged out at Telegram (best
   * effort, bounded) and wiped here. Without one, the client and its auth key
   * stay: a fresh key for every attempt would cost a key exchange each time
   * and forget the data centre and flood waits Telegram told this one.
   */
  async endOldSession(creds: Creds): Promise<void> {
    this.login = null;
    this.passwordVia = null;
    if (!(await this.account.sessions.any())) return;
    const bounded = new Promise<void>((resolve) => setTimeout(resolve, OLD_LOGOUT_WAIT_MS).unref());
    const logout = this.account
      .run(creds, 'auth.logOut', (c) => c.logOut())
      .then(() => undefined)
      .catch((err: Error) => this.log(`the old session was not logged out at Telegram: ${errorName(err)}`));
    await Promise.race([logout, bounded]);
    await this.account.forget();
  }

  async start(creds: Creds, phone: unknown): Promise<CodeSent | Authorized> {
    const digits = phoneDigits(phone);
    await this.endOldSession(creds);
    // A phone of another data centre answers PHONE_MIGRATE_X: the library moves and asks again.
    const sent = await this.account.run(creds, 'auth.sendCode', (c) => c.sendCode({ phone: digits }));
    if (isUser(sent)) return this.authorized(creds, sent);
    this.login = { phone: digits, hash: sent.phoneCodeHash };
    return codeSent(sent);
  }

  async resend(creds: Creds): Promise<CodeSent> {
    const login = this.login;
    if (!login) throw textError('PHONE_CODE_EXPIRED: The confirmation code has expired; ask for a new one');
    const sent = await this.account.run(creds, 'auth.resendCode', (c) => c.resendCode({ phone: login.phone, phoneCodeHash: login.hash }));
    login.hash = sent.phoneCodeHash;
    return codeSent(sent);
  }

  async code(creds: Creds, { phone, code, password }: { phone?: unknown; code?: unknown; password?: unknown }): Promise<Authorized | PasswordRequired> {
    const login = this.login;
    if (!login) throw textError('PHONE_CODE_EXPIRED: The confirmation code has expired; ask for a new one');
    if (phone !== undefined && phone !== null && phone !== '' && phoneDigits(phone) !== login.phone) {
      throw textError('PHONE_NUMBER_INVALID: The phone number does not match the one the code was sent to');
    }
    const typed = typeof code === 'string' || typeof code === 'number' ? String(code).replace(/\s/g, '') : '';
    if (!typed) throw textError('PHONE_CODE_EMPTY: The phone code is missing');
    try {
      const user = await this.account.run(creds, 'auth.signIn', (c) => c.signIn({ phone: login.phone, phoneCodeHash: login.hash, phoneCode: typed }));
      return await this.authorized(creds, user);
    } catch (err) {
      const name = errorName(err);
      if (name === 'PHONE_CODE_EXPIRED' || name === 'AUTH_RESTART') this.login = null;
      if (name !== 'SESSION_PASSWORD_NEEDED') throw err;
    }
    this.login = null;
    this.passwordVia = 'code';
    if (typeof password === 'string' && password) return this.password(creds, password);
    return { status: 'password_required', hint: await this.hint(creds) };
  }

  async hint(creds: Creds): Promise<string | null> {
    try {
      return await this.account.run(creds, 'account.getPassword', (c) => c.getPasswordHint());
    } catch {
      return null;
    }
  }

  async password(creds: Creds, password: unknown): Promise<Authorized> {
    if (!this.passwordVia) throw textError('AUTH_RESTART: Restart the authorization process');
    if (typeof password !== 'string' || !password) throw textError("PASSWORD_HASH_INVALID: The provided password isn't valid");
    // The library asks for the proof's parameters and sends the SRP proof once: a wrong password is not retried.
    const user = await this.account.run(creds, 'auth.checkPassword', (c) => c.checkPassword(password));
    return this.authorized(creds, user);
  }

  /**
   * The saved sign-in, answered from the engine's record without a request:
   * the first screen does not wait for the network, and a session ended at
   * Telegram is noticed by the next request, which signs it out here.
   */
  async status(creds: Creds): Promise<{ status: 'authorized'; user: UserFields | null } | { status: 'unauthorized'; reason?: string; text?: string }> {
    let rec = await this.account.sessions.get(creds.apiId);
    if (rec && rec.session) {
      // An earlier engine's session text: moved into the storage (or found unreadable) now.
      await this.account.clientFor(creds).catch(() => null);
      rec = await this.account.sessions.get(creds.apiId);
    }
    if (rec) return { status: 'authorized', user: rec.user };
    const gone = this.account.gone;
    if (gone) return { status: 'unauthorized', reason: errorName(gone), text: gone };
    return { status: 'unauthorized' };
  }

  async signOut(creds: Creds): Promise<{ status: 'signed_out' }> {
    this.login = null;
    this.passwordVia = null;
    if (await this.account.sessions.get(creds.apiId)) {
      try {
        await this.account.run(creds, 'auth.logOut', (c: TelegramClient) => c.logOut());
      } catch (err) {
        this.log(`log out at Telegram failed, the session is wiped here anyway: ${errorName(err)}`);
      }
    }
    await this.account.forget();
    this.account.gone = null;
    return { status: 'signed_out' };
  }
}
