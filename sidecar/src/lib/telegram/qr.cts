// Signing in by QR code with the library's own QR login (signInQr): one login
// token is exported per code on screen, the scan is heard through Telegram's
// updateLoginToken, and a new code is shown only when the token expires. A
// move to the account's data centre (loginTokenMigrateTo) is the library's
// too. The page polls; each poll returns when something changed or after
// pollMs with the code still on screen.
import type { TelegramClient } from '@mtcute/node';
import type { Account, Creds } from './account.cjs';
import type { Authorized, PasswordRequired, PhoneSignIn } from './signin.cjs';
import { errorName, failureText, textError } from './errors.cjs';

export interface QrPending {
  status: 'qr_pending';
  url: string;
  expires_in: number;
}

type QrState = QrPending | Authorized | PasswordRequired | { status: 'failed'; text: string } | null;

const EXPIRED = 'AUTH_TOKEN_EXPIRED: The login token has expired; start again';

class QrFlow {
  state: QrState = null;
  version = 0;
  private wakers: Array<() => void> = [];
  readonly abort = new AbortController();
  expires = 0;

  set(state: QrState): void {
    this.state = state;
    this.version++;
    for (const w of this.wakers.splice(0)) w();
  }

  /** Resolves when the state changes after `version`, or after `ms`. */
  changed(version: number, ms: number): Promise<void> {
    if (this.version !== version) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      this.wakers.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }

  pending(): QrPending | null {
    const s = this.state;
    if (!s || s.status !== 'qr_pending') return null;
    return { ...s, expires_in: Math.max(0, Math.round(this.expires - Date.now() / 1000)) };
  }
}

export class QrSignIn {
  private flow: QrFlow | null = null;
  private seen = -1;

  constructor(
    private readonly account: Account,
    private readonly phone: PhoneSignIn,
    private readonly pollMs: number,
    private readonly timeoutMs: number,
  ) {}

  async start(creds: Creds): Promise<QrPending | Authorized | PasswordRequired> {
    this.cancel();
    await this.phone.endOldSession(creds);
    const flow = new QrFlow();
    this.flow = flow;
    const release = this.account.hold();
    const run = async () => {
      let client: TelegramClient;
      try {
        client = await this.account.clientFor(creds);
      } catch (err) {
        flow.set({ status: 'failed', text: failureText(err, 'auth.exportLoginToken') });
        return;
      }
      try {
        const user = await client.signInQr({
          abortSignal: flow.abort.signal,
          onUrlUpdated: (url, expires) => {
            flow.expires = Math.round(expires.getTime() / 1000);
            flow.set({ status: 'qr_pending', url, expires_in: 0 });
          },
        });
        await this.account.saveIfMoved(client);
        flow.set(await this.phone.authorized(creds, user));
      } catch (err) {
        if (flow.abort.signal.aborted) return;
        if (errorName(err) === 'SESSION_PASSWORD_NEEDED') {
          this.phone.passwordVia = 'qr';
          flow.set({ status: 'password_required', hint: await this.phone.hint(creds) });
        } else {
          flow.set({ status: 'failed', text: failureText(err, 'auth.exportLoginToken') });
        }
      }
    };
    void run().finally(release);
    await flow.changed(0, this.timeoutMs);
    if (flow.version === 0) {
      this.cancel();
      throw textError(`Cannot connect to Telegram: no answer within ${Math.round(this.timeoutMs / 1000)} s, network timeout (auth.exportLoginToken)`);
    }
    return this.answer(flow);
  }

  async poll(): Promise<QrPending | Authorized | PasswordRequired> {
    const flow = this.flow;
    if (!flow) {
      if (this.phone.passwordVia === 'qr') return { status: 'password_required', hint: null };
      throw textError(EXPIRED);
    }
    await flow.changed(this.seen, this.pollMs);
    if (this.flow !== flow) throw textError(EXPIRED);
    return this.answer(flow);
  }

  private answer(flow: QrFlow): QrPending | Authorized | PasswordRequired {
    this.seen = flow.version;
    const s = flow.state;
    if (!s) throw textError(EXPIRED);
    if (s.status === 'failed') {
      this.flow = null;
      throw textError(s.text);
    }
    if (s.status === 'qr_pending') return flow.pending() as QrPending;
    // Finished: a later cancel leaves the sign-in or the password step as it is.
    this.flow = null;
    return s;
  }

  /** Stops a pending QR login; a finished sign-in or a pending password step stays. */
  cancel(): null {
    const flow = this.flow;
    this.flow = null;
    this.seen = -1;
    if (flow) flow.abort.abort(new Error('cancelled'));
    return null;
  }
}
