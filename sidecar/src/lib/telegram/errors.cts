// Failure texts as the page reads them: Telegram's error name first
// ("FLOOD_WAIT_30: ...", "CHANNEL_PRIVATE: ..."), and "Cannot connect to
// Telegram: ..." for anything that never reached Telegram.

/** An RPC error as the library throws it (RpcError): its name may hold "%d". */
interface RpcLike {
  code: number;
  text: string;
  message?: string;
  seconds?: number;
  newDc?: number;
  dc?: number;
  minutes?: number;
  codeLength?: number;
}

/** An Error whose text is exactly what the page is to read. */
export interface TextError extends Error {
  korvaneText: string;
}

export function isRpcError(err: unknown): err is RpcLike {
  return !!err && typeof err === 'object' && typeof (err as RpcLike).text === 'string' && typeof (err as RpcLike).code === 'number';
}

/** Telegram's name for an RPC error, with its number put back ("FLOOD_WAIT_30"). */
export function rpcName(err: RpcLike): string {
  const text = String(err.text || '');
  if (!text.includes('%d')) return text;
  const n = err.seconds ?? err.newDc ?? err.dc ?? err.minutes ?? err.codeLength;
  return text.replace('%d', n === undefined ? '' : String(n));
}

/** The error name at the start of a failure text ("FLOOD_WAIT_30"), or the whole text. */
export function errorName(err: unknown): string {
  if (isRpcError(err)) return rpcName(err);
  return String((err as Error)?.message ?? err).split(':')[0];
}

/** Seconds of a FLOOD_WAIT (or similar wait) failure, else null. */
export function floodSeconds(err: unknown): number | null {
  const m = /^(?:FLOOD_WAIT|FLOOD_PREMIUM_WAIT|SLOWMODE_WAIT)_(\d+)$/.exec(errorName(err));
  return m ? Number(m[1]) : null;
}

/** Answers that mean the saved sign-in is no longer valid at Telegram. */
export const GONE_SESSION: ReadonlySet<string> = new Set([
  'AUTH_KEY_UNREGISTERED',
  'AUTH_KEY_INVALID',
  'AUTH_KEY_PERM_EMPTY',
  'SESSION_REVOKED',
  'SESSION_EXPIRED',
  'USER_DEACTIVATED',
  'USER_DEACTIVATED_BAN',
]);

/** True when the failure says the saved sign-in is no longer valid. */
export function sessionGone(err: unknown): boolean {
  return GONE_SESSION.has(errorName(err));
}

/**
 * Readable texts for answers where the name alone leaves the user guessing,
 * most of them about what to do next. Telegram's own description is used otherwise.
 */
export const READABLE: Readonly<Record<string, string>> = {
  USER_DEACTIVATED_BAN: 'Telegram has banned this account; Korvane signed it out. Telegram support decides about banned accounts',
  USER_DEACTIVATED: 'This Telegram account was deleted or deactivated; Korvane signed it out',
  SESSION_REVOKED: 'This session was ended from another Telegram app; sign in again',
  SESSION_EXPIRED: 'This session has expired; sign in again',
  AUTH_KEY_UNREGISTERED: 'The key is not registered in the system; sign in again',
  PHONE_NUMBER_BANNED: 'Telegram has banned this phone number; Korvane cannot sign it in',
  PHONE_CODE_EXPIRED: 'The confirmation code has expired; ask for a new one',
  PHONE_CODE_INVALID: 'The code is wrong; check it and try again',
  PASSWORD_HASH_INVALID: 'The cloud password is wrong',
  AUTH_RESTART: 'Telegram asks to start the sign-in again; enter your phone number once more',
  SESSION_PASSWORD_NEEDED: 'This account has a cloud password; enter it next',
  PHONE_NUMBER_UNOCCUPIED: 'This phone number has no Telegram account yet; sign up in a Telegram app first',
};

const NETWORK_CODES = /^(ECONNRESET|ECONNREFUSED|ENOTFOUND|EAI_AGAIN|ETIMEDOUT|ENETUNREACH|EHOSTUNREACH|EPIPE|ECONNABORTED)$/;

/** The page's text for any failure of a Telegram request `method`. */
export function failureText(err: unknown, method: string): string {
  const e = err as (Error & { korvaneText?: string; code?: unknown; cause?: { code?: unknown }; seconds?: number }) | null;
  if (e && e.korvaneText) return e.korvaneText;
  if (isRpcError(err)) {
    const name = rpcName(err);
    const wait = floodSeconds(err);
    const own = READABLE[name] || (wait !== null ? `A wait of ${wait} seconds is required` : null);
    // The library's own message only repeats the name and the code.
    const desc = own || (err.message && !err.message.includes(String(err.text).replace('%d', '')) ? err.message : `Telegram answered ${err.code}`);
    return `${name}: ${desc} (caused by ${method})`;
  }
  if (e && (e.constructor?.name === 'MtPeerNotFoundError' || e.name === 'MtPeerNotFoundError')) return `USERNAME_NOT_OCCUPIED: Nobody is using this username (caused by ${method})`;
  const code = e && (e.code || (e.cause && e.cause.code));
  if (typeof code === 'string' && NETWORK_CODES.test(code)) return `Cannot connect to Telegram: ${code} (${method})`;
  if (e && e.name === 'MtTimeoutError') return `Cannot connect to Telegram: no answer in time, network timeout (${method})`;
  return `${e && e.message ? e.message : String(err)} (${method})`;
}

/** An Error whose text is exactly `text`. */
export function textError(text: string): TextError {
  const e = new Error(text) as TextError;
  e.korvaneText = text;
  return e;
}
