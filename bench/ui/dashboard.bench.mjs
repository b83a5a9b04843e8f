// Recomputing everything the dashboard shows for 5,200 held posts: the six key
// figures, the analytics column's data and the feed's filters. Target: median
// at most 10 ms. The reference is one sort of the posts by views, measured in
// the same run, so the ratio says how many plain sorts a recompute costs.
import { loadAnalytics, medianMs, rawPosts } from './load.mjs';

const A = await loadAnalytics();
const now = Date.now();
const raws = rawPosts(5200, now);
const fmt = (n) => A.formatCount?.(n) ?? String(n);

function recompute(posts, range) {
  const kpis = A.computeKpis({ posts, range, subs: 25_000, channel: { subs: 25_000, delta: '+0' }, now, formatCount: fmt });
  const dash = A.computeDashboard({ posts, range, subs: 25_000, now });
  let shown = 0;
  for (const f of A.FEED_FILTERS) shown += A.filterPosts(posts, f).length;
  return kpis.length + dash.topPosts.length + shown;
}

const ranges = ['24h', '7d', '30d', '90d', 'all'];
const held = A.mapPosts(raws, true, now);

// Switching ranges: the same records, already seen.
const rangeSwitch = medianMs((_, i) => recompute(held, ranges[i % ranges.length]));

// After a background batch: a new list holding the same records plus 100 new ones.
const batches = Array.from({ length: 40 }, (_, b) => A.mergePosts(held, A.mapPosts(rawPosts(100, now - 5200 * 1_700_000, { startId: 100_000 - 5200 - b * 100 }), false, now)));
const afterBatch = medianMs((posts, i) => recompute(posts, ranges[i % ranges.length]), 40, 0, (i) => batches[i]);

// Opening a channel: every record new. The lists are built before timing so
// that their own allocation is not charged to the recompute.
const fresh = Array.from({ length: 45 }, () => A.mapPosts(raws, true, now));
const opening = medianMs((posts) => recompute(posts, '30d'), 40, 5, (i) => fresh[i]);

const reference = medianMs(() => [...held].sort((a, b) => b.views - a.views));
const worst = Math.max(rangeSwitch, afterBatch, opening);

console.log('dashboard recompute, 5200 posts');
console.log(
  `recompute median: range switch ${rangeSwitch.toFixed(2)} ms, after a batch ${afterBatch.toFixed(2)} ms, opening ${opening.toFixed(2)} ms (target <= 10 ms: ${worst <= 10 ? 'met' : 'MISSED'}); reference sort ${reference.toFixed(3)} ms; worst/reference ${(worst / reference).toFixed(1)}x`,
);
