// Alert rules (keyword or regular expression, per channel or for all) and
// their matching against posts the archive takes for the first time, plus the
// alert for a post whose views outrun its channel's usual first day.
import type { Database } from 'better-sqlite3';
import { channelHandle } from '../handles.cjs';
import type { AlertNotice, AlertRule, AlertsState } from '../../shared/contract.js';

export const ALERT_TABLES = `
  CREATE TABLE IF NOT EXISTS alert_rules (
    id TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, handle TEXT, kind TEXT NOT NULL, pattern TEXT NOT NULL, enabled INTEGER NOT NULL);
  CREATE TABLE IF NOT EXISTS alert_fired (post_id INTEGER NOT NULL, kind TEXT NOT NULL, PRIMARY KEY (post_id, kind)) WITHOUT ROWID;`;

const FACTOR_KEY = 'alerts.views_factor';
export const PATTERN_MAX = 200;
const EXCERPT = 140;

/** A rule's pattern as a RegExp (case-insensitive); throws `invalid pattern: …` for one that does not compile. */
export function ruleRegex(kind: AlertRule['kind'], pattern: string): RegExp {
  if (kind === 'keyword') return new RegExp(pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'iu');
  try {
    return new RegExp(pattern, 'iu');
  } catch (err) {
    throw new Error(`invalid pattern: ${pattern}`, { cause: err });
  }
}

/** Checks and normalises what the page sends; throws on the first bad rule. */
export function checkRules(input: unknown): AlertRule[] {
  if (!Array.isArray(input)) throw new Error('rules must be a list');
  const seen = new Set<string>();
  return input.map((r, i) => {
    if (!r || typeof r !== 'object') throw new Error(`rule ${i + 1} is not an object`);
    const o = r as Record<string, unknown>;
    const kind = o.kind === 'regex' ? 'regex' : o.kind === 'keyword' ? 'keyword' : null;
    if (!kind) throw new Error(`rule ${i + 1}: kind must be keyword or regex`);
    const pattern = typeof o.pattern === 'string' ? o.pattern : '';
    if (!pattern.trim()) throw new Error(`rule ${i + 1}: the pattern is empty`);
    if (pattern.length > PATTERN_MAX) throw new Error(`rule ${i + 1}: the pattern is over ${PATTERN_MAX} characters`);
    ruleRegex(kind, pattern);
    const handle = o.handle === null || o.handle === undefined || o.handle === '' ? null : channelHandle(o.handle);
    if (o.handle && !handle) throw new Error(`rule ${i + 1}: not a channel: ${String(o.handle)}`);
    const id = typeof o.id === 'string' && o.id && !seen.has(o.id) ? o.id : `rule-${i + 1}-${Date.now().toString(36)}`;
    seen.add(id);
    return { id, handle, kind, pattern, enabled: o.enabled !== false };
  });
}

function checkFactor(v: unknown): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  if (!Number.isFinite(n) || n <= 1 || n > 1000) throw new Error('views_factor must be a number above 1 (up to 1000), or empty');
  return n;
}

/** A post the archive has just taken. */
export interface NewPost {
  post_id: number;
  handle: string;
  raw_id: number;
  published_at: string | null;
  text: string;
}

const excerpt = (text: string): string => Array.from(text).slice(0, EXCERPT).join('');

/** The rules in engine.db, and matching. */
export class Alerts {
  private compiled: Array<{ rule: AlertRule; re: RegExp }> | null = null;

  constructor(private readonly db: Database) {}

  list(): AlertsState {
    const rows = this.db.prepare('SELECT id, handle, kind, pattern, enabled FROM alert_rules ORDER BY position').all() as Array<Omit<AlertRule, 'enabled'> & { enabled: number }>;
    const factor = this.db.prepare('SELECT value FROM engine_state WHERE key = ?').pluck().get(FACTOR_KEY) as string | undefined;
    return { rules: rows.map((r) => ({ ...r, enabled: !!r.enabled })), settings: { views_factor: factor ? Number(JSON.parse(factor)) : null } };
  }

  save(rules: unknown, settings: unknown): AlertsState {
    const checked = checkRules(rules);
    const factor = checkFactor(settings && typeof settings === 'object' ? (settings as Record<string, unknown>).views_factor : null);
    this.db.transaction(() => {
      this.db.prepare('DELETE FROM alert_rules').run();
      const add = this.db.prepare('INSERT INTO alert_rules (id, position, handle, kind, pattern, enabled) VALUES (?, ?, ?, ?, ?, ?)');
      checked.forEach((r, i) => add.run(r.id, i, r.handle, r.kind, r.pattern, r.enabled ? 1 : 0));
      if (factor === null) this.db.prepare('DELETE FROM engine_state WHERE key = ?').run(FACTOR_KEY);
      else this.db.prepare('INSERT INTO engine_state (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value').run(FACTOR_KEY, JSON.stringify(factor));
    })();
    this.compiled = null;
    return this.list();
  }

  private rules(): Array<{ rule: AlertRule; re: RegExp }> {
    if (!this.compiled) this.compiled = this.list().rules.filter((r) => r.enabled).map((rule) => ({ rule, re: ruleRegex(rule.kind, rule.pattern) }));
    return this.compiled;
  }

  /** The notices for newly archived posts: one per post, for the first enabled rule it matches. */
  matchNew(posts: readonly NewPost[], titleOf: (handle: string) => string | null): AlertNotice[] {
    const rules = this.rules();
    if (!rules.length) return [];
    const fired = this.db.prepare("INSERT OR IGNORE INTO alert_fired (post_id, kind) VALUES (?, 'rule')");
    const out: AlertNotice[] = [];
    for (const p of posts) {
      const hit = rules.find(({ rule, re }) => (rule.handle === null || rule.handle === p.handle) && re.test(p.text));
      if (!hit || !fired.run(p.post_id).changes) continue;
      out.push({
        type: 'alert',
        alert: { rule_id: hit.rule.id, kind: hit.rule.kind, handle: p.handle, title: titleOf(p.handle), raw_id: p.raw_id, published_at: p.published_at, excerpt: excerpt(p.text) },
      });
    }
    return out;
  }
}
