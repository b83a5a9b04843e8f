'use strict';
// Failure texts as the page reads them: Telegram's error name first
// ("FLOOD_WAIT_30: ...", "CHANNEL_PRIVATE: ..."), and "Cannot connect to
// Telegram: ..." for anything that never reached Telegram.

/** Telegram's name for an RPC error, with its number put back ("FLOOD_WAIT_30"). */
function rpcName(err) {
  const text = String(err.text || '');
  if (!text.includes('%d')) return text;
  const n = err.seconds ?? err.newDc ?? err.dc ?? err.minutes ?? err.codeLength ?? err.which;
  return text.replace('%d', n === undefined ? '' : String(n));
}

function isRpcError(err) {
  return !!err && typeof err === 'object' && typeof err.text === 'string' && typeof err.code === 'number';
}

/** Seconds of a FLOOD_WAIT (or similar wait) error, else null. */
function floodSeconds(err) {
  if (!isRpcError(err)) return null;
  const m = /^(?:FLOOD_WAIT|FLOOD_PREMIUM_WAIT|SLOWMODE_WAIT)_(\d+)$/.exec(rpcName(err));
  return m ? Number(m[1]) : null;
}

const GONE_SESSION = new Set(['AUTH_KEY_UNREGISTERED', 'AUTH_KEY_INVALID', 'SESSION_REVOKED', 'SESSION_EXPIRED', 'USER_DEACTIVATED', 'USER_DEACTIVATED_BAN', 'AUTH_KEY_PERM_EMPTY']);

/** True when the error says the saved sign-in is no longer valid. */
function sessionGone(err) {
  return isRpcError(err) && GONE_SESSION.has(rpcName(err));
}

const NETWORK_CODES = /^(ECONNRESET|ECONNREFUSED|ENOTFOUND|EAI_AGAIN|ETIMEDOUT|ENETUNREACH|EHOSTUNREACH|EPIPE|ECONNABORTED)$/;

/** The page's text for any failure of a Telegram request `method`. */
function failureText(err, method) {
  if (err && err.korvaneText) return err.korvaneText;
  if (isRpcError(err)) {
    const name = rpcName(err);
    const desc = err.message && !/^Unknown RPC error/.test(err.message) ? err.message : `Telegram answered ${err.code}`;
    return `${name}: ${desc} (caused by ${method})`;
  }
  const code = err && (err.code || (err.cause && err.cause.code));
  if (typeof code === 'string' && NETWORK_CODES.test(code)) return `Cannot connect to Telegram: ${code} (${method})`;
  if (err && (err.name === 'MtTimeoutError' || err.korvaneTimeout)) return `Cannot connect to Telegram: no answer within ${err.seconds || 'the time allowed'} s, network timeout (${method})`;
  return `${err && err.message ? err.message : String(err)} (${method})`;
}

/** An Error whose text is exactly `text`. */
function textError(text) {
  const e = new Error(text);
  e.korvaneText = text;
  return e;
}

module.exports = { rpcName, isRpcError, floodSeconds, sessionGone, failureText, textError };
