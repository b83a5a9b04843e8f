'use strict';
// The key figures of a channel's dashboard over a range, computed from the
// archive's posts: the same windows and figures the page shows in its KPI
// strip, as numbers instead of formatted texts.

const { DAY_MS: DAY, RANGES: RANGE_KEYS, rangeDays, windowOf } = require('../../shared/windows.js');

const RANGES = Object.fromEntries(RANGE_KEYS.map((r) => [r, rangeDays(r)]));

const round2 = (x) => Math.round(x * 100) / 100;

function figures(posts, subs) {
  let views = 0;
  let forwards = 0;
  let reactions = 0;
  for (const p of posts) {
    views += p.views || 0;
    forwards += p.forwards || 0;
    reactions += p.reactions || 0;
  }
  const n = posts.length;
  const avgViews = n ? views / n : 0;
  return {
    posts: n,
    views,
    forwards,
    reactions,
    avg_views: round2(avgViews),
    engagement_rate: subs ? round2((avgViews / subs) * 100) : 0,
    share_rate: views ? round2((forwards / views) * 100) : 0,
    reactions_per_post: n ? round2(reactions / n) : 0,
  };
}

/** Percent change; 0 when both are 0, null when only the previous one is. */
function relative(cur, prev) {
  if (prev === 0) return cur === 0 ? 0 : null;
  return round2(((cur - prev) / prev) * 100);
}

/** Subscriber change over 30 days from the channel's snapshots (oldest first), or null. */
function subsChange30d(snapshots, subs, now) {
  if (!Array.isArray(snapshots) || snapshots.length < 2 || typeof subs !== 'number') return null;
  const from = now - 30 * DAY;
  const base = snapshots.find((s) => Date.parse(s.at) >= from) || snapshots[0];
  return subs - base.subs;
}

/**
 * Summary of `handle` over `range` (a key of RANGES). `posts` are the
 * archive's posts of at least the current and previous windows.
 */
function summarize({ handle, range, posts, subs, snapshots, now = Date.now() }) {
  const days = RANGES[range];
  const cur = [];
  const prev = [];
  for (const p of posts) {
    const t = Date.parse(p.published_at);
    if (!Number.isFinite(t)) continue;
    const w = windowOf(t, now, days);
    if (w === 'current') cur.push(p);
    else if (w === 'previous') prev.push(p);
  }
  const current = figures(cur, subs);
  const previous = days === null ? null : figures(prev, subs);
  const change = {};
  for (const k of ['avg_views', 'engagement_rate', 'share_rate', 'reactions_per_post']) change[k] = previous ? relative(current[k], previous[k]) : null;
  change.posts = previous ? current.posts - previous.posts : null;
  return {
    handle,
    range,
    subscribers: typeof subs === 'number' ? subs : null,
    subscribers_change_30d: subsChange30d(snapshots, subs, now),
    current,
    previous,
    change,
  };
}

module.exports = { summarize, RANGES, DAY };
