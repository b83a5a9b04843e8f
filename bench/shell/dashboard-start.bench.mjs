// Start to a cached dashboard: a returning user (returning.mjs) from launch
// until the posts feed shows, against launch until the language picker shows
// for a new user, the same way (the shell started directly, ending itself once
// the element is in the document and the frame showing it is drawn). 5
// alternating runs each after a warm-up, medians. Target: at most 1.3 x.
//
// Profile, printed before the ratio: the same launch stopped at earlier
// points (the document loaded, the sidebar shown), and the feed again with
// the simulated Telegram answering at once, which takes out the session
// check's round trip to Telegram.
import { checkPrerequisites, median, runOnce } from './lib.mjs';
import { FEED_SHOWN, PICKER_SHOWN, prepareReturningUser } from './returning.mjs';

checkPrerequisites();
const RUNS = 5;
const user = await prepareReturningUser();

const kinds = {
  picker: { env: { KORVANE_EXIT_WHEN_SHOWN: PICKER_SHOWN } },
  loaded: { env: {}, prepareHome: user.copyInto },
  sidebar: { env: { KORVANE_EXIT_WHEN_SHOWN: '[data-testid="sidebar"]' }, prepareHome: user.copyInto },
  feed: { env: { KORVANE_EXIT_WHEN_SHOWN: FEED_SHOWN }, prepareHome: user.copyInto },
  feedNoLatency: {
    env: { KORVANE_EXIT_WHEN_SHOWN: FEED_SHOWN, KORVANE_SIM_LATENCY_MS: '0' },
    prepareHome: user.copyInto,
  },
};
const times = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
try {
  for (const name of Object.keys(kinds)) await runOnce('korvane', kinds[name]);
  for (let i = 0; i < RUNS; i++) {
    const order = Object.keys(kinds);
    if (i % 2) order.reverse();
    for (const name of order) times[name].push((await runOnce('korvane', kinds[name])).ms);
  }
} finally {
  user.remove();
}
const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
const list = (k) => times[k].map((t) => t.toFixed(0)).join(' ');
console.log(`new user, language picker shown: median ${m.picker.toFixed(0)} ms (${list('picker')})`);
console.log(`returning user, document loaded: median ${m.loaded.toFixed(0)} ms (${list('loaded')})`);
console.log(`returning user, sidebar shown: median ${m.sidebar.toFixed(0)} ms (${list('sidebar')})`);
console.log(`returning user, posts feed shown: median ${m.feed.toFixed(0)} ms (${list('feed')})`);
console.log(`returning user, posts feed shown, Telegram answering at once: median ${m.feedNoLatency.toFixed(0)} ms (${list('feedNoLatency')})`);
console.log(
  `profile: launch to document ${m.loaded.toFixed(0)} ms; document to sidebar (store reads, session check) ${(m.sidebar - m.loaded).toFixed(0)} ms; ` +
    `sidebar to feed (cache read, first render) ${(m.feed - m.sidebar).toFixed(0)} ms; session check round trip about ${(m.feed - m.feedNoLatency).toFixed(0)} ms`,
);
console.log(`start to cached dashboard ratio feed/picker: ${(m.feed / m.picker).toFixed(3)} (target <= 1.3)`);
