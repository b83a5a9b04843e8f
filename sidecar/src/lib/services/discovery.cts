// The agent API's discovery file, agent-api.json in the application data
// directory (mode 0600): where the API listens, its token, the engine's pid
// and a random id of this engine start (the instance). Written by the API,
// read by the MCP shim.
//
// A file can outlive its engine (a kill, a power cut) and another program can
// then listen on its port. So before the shim sends the token anywhere, the
// listener must prove it is the instance the file names: the shim sends a
// fresh random challenge, and only a listener that holds the token can answer
// HMAC-SHA256(token, instance + challenge). The token itself never goes to an
// unproven listener.

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { writePrivateFile } from './config.cjs';

export const DISCOVERY_FILE = 'agent-api.json';
/** The route that answers the challenge; the only one served without the token. */
export const HELLO_ROUTE = '/v1/hello';

/** The discovery file's content. */
export interface DiscoveryRecord {
  url: string;
  address: string;
  port: number;
  token: string;
  pid: number;
  instance: string;
}

export function discoveryPath(appDir: string): string {
  return path.join(appDir, DISCOVERY_FILE);
}

/** A new random instance id or challenge (256 bits, URL-safe text). */
export const randomId = (): string => crypto.randomBytes(32).toString('base64url');

/** The answer to `challenge` that proves knowledge of `token` for `instance`. */
export function instanceProof(token: string, instance: string, challenge: string): string {
  return crypto.createHmac('sha256', token).update(`korvane-agent-api\n${instance}\n${challenge}`).digest('base64url');
}

/** True when `proof` answers `challenge` for `token` and `instance` (constant time). */
export function proofMatches(token: string, instance: string, challenge: string, proof: unknown): boolean {
  if (typeof proof !== 'string') return false;
  const want = Buffer.from(instanceProof(token, instance, challenge));
  const got = Buffer.from(proof);
  return got.length === want.length && crypto.timingSafeEqual(got, want);
}

/** The parsed file, or null when it is missing or unreadable. */
export function readDiscovery(appDir: string): unknown {
  try {
    return JSON.parse(fs.readFileSync(discoveryPath(appDir), 'utf8'));
  } catch {
    return null;
  }
}

export function writeDiscovery(appDir: string, record: DiscoveryRecord): void {
  writePrivateFile(discoveryPath(appDir), JSON.stringify(record, null, 2) + '\n');
}

const field = (value: unknown, key: string): unknown => (value && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined);

/** Whether `pid` names a running process (one of another user counts as running). */
function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return (err as NodeJS.ErrnoException).code !== 'ESRCH';
  }
}

/**
 * Removes the file when it is `instance`'s; without an instance, when it is
 * stale: unreadable, or its engine is gone or its pid is this process's
 * (reused). A file of another engine that runs is left alone.
 */
export function removeDiscovery(appDir: string, instance: string | null): void {
  const file = discoveryPath(appDir);
  if (!fs.existsSync(file)) return;
  const record = readDiscovery(appDir);
  const pid = field(record, 'pid');
  const remove =
    instance !== null
      ? field(record, 'instance') === instance
      : record === null || typeof pid !== 'number' || !Number.isInteger(pid) || pid === process.pid || !alive(pid);
  if (remove) fs.rmSync(file, { force: true });
}
