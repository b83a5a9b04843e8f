// Merging a background batch of 100 posts into 5,200 held posts. Target:
// median at most 2 ms. The reference is copying and re-sorting the 5,200 held
// records by id, measured in the same run.
import { loadAnalytics, medianMs, rawPosts } from './load.mjs';

const A = await loadAnalytics();
const now = Date.now();
const held = A.mergePosts([], A.mapPosts(rawPosts(5200, now), true, now));
// Half the batch is new (older ids), half overwrites held posts.
const batches = Array.from({ length: 8 }, (_, b) => [
  ...A.mapPosts(rawPosts(50, now, { startId: 100_000 - 5200 - b * 50 }), false, now),
  ...A.mapPosts(rawPosts(50, now, { startId: 100_000 - b * 300 }), false, now),
]);

const merge = medianMs((i) => A.mergePosts(held, batches[i % batches.length]), 200, 20);
const reference = medianMs(() => [...held].sort((a, b) => b.rawId - a.rawId), 200, 20);
const result = A.mergePosts(held, batches[0]);
if (result.length !== 5250) throw new Error(`merge produced ${result.length} posts, expected 5250`);

console.log('background merge, 100 into 5200');
console.log(`merge median ${merge.toFixed(3)} ms (target <= 2 ms: ${merge <= 2 ? 'met' : 'MISSED'}); reference copy+sort ${reference.toFixed(3)} ms; ratio ${(merge / reference).toFixed(2)}x`);
