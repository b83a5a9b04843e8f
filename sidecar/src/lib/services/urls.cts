// Addresses the engine sends secrets to (AI key, node token) must either be
// encrypted (https) or never leave this computer (http on a loopback address).

import net from 'node:net';

/** True for 127.0.0.0/8, ::1 and "localhost". */
export function isLoopbackHost(hostname: string): boolean {
  const host = hostname.replace(/^\[|\]$/g, '').toLowerCase();
  if (host === 'localhost') return true;
  if (net.isIPv4(host)) return host.split('.')[0] === '127';
  if (net.isIPv6(host)) return host === '::1' || host === '0:0:0:0:0:0:0:1';
  return false;
}

/**
 * The address `text` without trailing slashes, or throws an Error naming
 * `what` when it is not an https address or an http address on this computer,
 * or carries a user name, password, query or fragment.
 */
export function checkServiceUrl(text: string, what: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`${what} is not a valid address: ${text}`);
  }
  const rule = `${what} must be an https:// address, or http:// on this computer (127.0.0.1, localhost)`;
  if (url.protocol === 'http:') {
    if (!isLoopbackHost(url.hostname)) throw new Error(rule);
  } else if (url.protocol !== 'https:') {
    throw new Error(rule);
  }
  if (url.username || url.password) throw new Error(`${what} must not carry a user name or password`);
  if (url.search || url.hash) throw new Error(`${what} must not carry a query or fragment`);
  return url.href.replace(/\/+$/, '');
}
