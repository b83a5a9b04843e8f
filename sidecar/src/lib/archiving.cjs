'use strict';
// Puts every post a backend hands out into the archive before the page (or an
// engine service) sees it: scan and refresh results, the posts of `background`
// notices, single posts, and subscriber counts. Recording happens before the
// reply or notice leaves, so what the page was told about is on disk.

const { canonicalHandle } = require('./archive.cjs');

/** What a command's result says about a channel, for the archive. */
function fromResult(command, args, result) {
  if (!result || typeof result !== 'object') return null;
  const handle = result.handle || args.username || args.handle;
  switch (command) {
    case 'scan_channel':
      return { handle, channel: { name: result.channel_title, subs: result.subscribers_count }, posts: result.posts };
    case 'refresh_channel':
      return {
        handle,
        channel: { name: result.channel_title, subs: result.subscribers_count },
        posts: [...(Array.isArray(result.refreshed_posts) ? result.refreshed_posts : []), ...(Array.isArray(result.delta_posts) ? result.delta_posts : [])],
      };
    case 'preview_channel':
      return result.status === 'success' ? { handle, channel: { name: result.name, subs: result.subs }, posts: [] } : null;
    case 'get_post':
      return { handle, channel: null, posts: [result] };
    default:
      return null;
  }
}

/**
 * Wraps a backend (has / execute / shutdown) so that everything it returns is
 * archived. `archive` may be null (database unavailable): the backend then
 * answers as it would alone.
 */
function withArchive(backend, archive, log = () => {}) {
  if (!archive) return backend;
  const keep = (handle, what) => {
    try {
      archive.record(handle, what);
    } catch (err) {
      // The page must still get its answer when the archive cannot take it.
      log(`archive: could not record posts of ${handle}: ${err && err.message}`);
    }
  };
  const watch = (notify) => (progress) => {
    if (progress && progress.type === 'background' && Array.isArray(progress.new_posts) && canonicalHandle(progress.handle)) {
      keep(progress.handle, { posts: progress.new_posts });
    }
    notify(progress);
  };
  return {
    commands: backend.commands,
    has: (command) => backend.has(command),
    async execute(command, args, ctx = { notify() {} }) {
      const inner = { ...ctx, notify: watch(typeof ctx.notify === 'function' ? ctx.notify : () => {}) };
      const result = await backend.execute(command, args, inner);
      const what = fromResult(command, args || {}, result);
      if (what && canonicalHandle(what.handle)) keep(what.handle, what);
      return result;
    },
    shutdown() {
      if (backend.shutdown) backend.shutdown();
    },
    inner: backend,
  };
}

module.exports = { withArchive };
