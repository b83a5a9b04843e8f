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

/** A post whose views a refresh has just read changed. */
export interface ViewedPost extends NewPost {
  views: number;
}

const excerpt = (text: string): string => Array.from(text).slice(0, EXCERPT).join('');

const DAY_MS = 86_400_000;
/** The channel's latest posts past their first day that make its usual first day, and how few will do. */
const USUAL_POSTS = 50;
const USUAL_MIN = 5;

/** What the usual first day is read from: the archive's posts and each one's view readings (the post drawer's curve). */
export interface ViewsHistory {
  readable(): Database | null;
  postSnapshots(handle: string, rawId: number): Array<{ at: string; views: number | null }>;
}

/**
 * The views a post of `handle` usually has 24 hours after publication: the
 * median, over its latest posts published at least a day before `now`, of
 * each one's views at 24 hours, read on its view curve (the last reading at or
 * before that age; when the first reading came later, that one, which can only
 * count more views; with no reading, the current figure). Null below five such
 * posts, or when the median is no views at all.
 */
export function usualDayViews(history: ViewsHistory, handle: string, now: number): number | null {
  const db = history.readable();
  if (!db) return null;
  const rows = db
    .prepare(
      `SELECT p.raw_id, p.published_at, f.views FROM archive_posts p JOIN archive_post_figures f ON f.post_id = p.id
       WHERE p.handle = ? AND p.published_at <= ? AND f.views IS NOT NULL ORDER BY p.published_at DESC LIMIT ?`,
    )
    .all(handle, new Date(now - DAY_MS).toISOString(), USUAL_POSTS) as Array<{ raw_id: number; published_at: string; views: number }>;
  if (rows.length < USUAL_MIN) return null;
  const atDay = rows.map((r) => {
    const until = Date.parse(r.published_at) + DAY_MS;
    const readings = history.postSnapshots(handle, r.raw_id).filter((s): s is { at: string; views: number } => typeof s.views === 'number');
    if (!readings.length) return r.views;
    const before = readings.filter((s) => Date.parse(s.at) <= until);
    return (before.length ? before[before.length - 1] : readings[0]).views;
  });
  atDay.sort((a, b) => a - b);
  const mid = atDay.length >> 1;
  const median = atDay.length % 2 ? atDay[mid] : (atDay[mid - 1] + atDay[mid]) / 2;
  return median > 0 ? median : null;
}

const groupViews = new Intl.NumberFormat('en-US');

/** The rules in engine.db, and matching. */
export class Alerts {
  private compiled: Array<{ rule: AlertRule; re: RegExp }> | null = null;

  constructor(private readonly db: Database) {}

  list(): AlertsState {
    const rows = this.db.prepare('SELECT id, handle, kind, pattern, enabled FROM alert_rules ORDER BY position').all() as Array<Omit<AlertRule, 'enabled'> & { enabled: number }>;
    return { rules: rows.map((r) => ({ ...r, enabled: !!r.enabled })), settings: { views_factor: this.factor() } };
  }

  /** The views factor set, or null. */
  private factor(): number | null {
    const factor = this.db.prepare('SELECT value FROM engine_state WHERE key = ?').pluck().get(FACTOR_KEY) as string | undefined;
    return factor ? Number(JSON.parse(factor)) : null;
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

  /**
   * The notices for posts in their first day whose views outrun `factor` times
   * their channel's usual first day (`usualOf`), once per post.
   */
  matchViews(posts: readonly ViewedPost[], usualOf: (handle: string) => number | null, titleOf: (handle: string) => string | null, now: number): AlertNotice[] {
    const factor = this.factor();
    if (factor === null) return [];
    const young = posts.filter((p) => p.published_at !== null && now - Date.parse(p.published_at) <= DAY_MS);
    if (!young.length) return [];
    const usual = new Map<string, number | null>();
    const fired = this.db.prepare("INSERT OR IGNORE INTO alert_fired (post_id, kind) VALUES (?, 'views')");
    const out: AlertNotice[] = [];
    for (const p of young) {
      if (!usual.has(p.handle)) usual.set(p.handle, usualOf(p.handle));
      const base = usual.get(p.handle);
      if (!base || p.views < factor * base || !fired.run(p.post_id).changes) continue;
      const times = Math.floor((p.views / base) * 10) / 10;
      const said = `${groupViews.format(p.views)} views, ${times}× the channel's usual first day`;
      out.push({
        type: 'alert',
        alert: {
          rule_id: null,
          kind: 'views',
          handle: p.handle,
          title: titleOf(p.handle),
          raw_id: p.raw_id,
          published_at: p.published_at,
          excerpt: excerpt(p.text.trim() ? `${said}: ${p.text}` : said),
          factor: times,
        },
      });
    }
    return out;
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
