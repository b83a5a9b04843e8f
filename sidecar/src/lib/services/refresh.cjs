'use strict';
// A channel refresh the engine starts itself (agent API, cloud sync drain):
// through the backend, with the app credentials the page last used, so the
// archive records what comes back exactly as for the page's own refreshes.

class NoCredentialsError extends Error {
  constructor() {
    super('Korvane has not signed in to Telegram since it started: open it and let it load a channel first');
  }
}

/**
 * Refreshes `handle` ("@name"): new posts since the newest archived one, or a
 * first scan when nothing is archived. Resolves with
 * {handle, mode, new_posts, refreshed_posts, subscribers_count, channel_title}.
 */
async function refreshChannel({ backend, archive, credentials, notify, log }, handle) {
  const creds = credentials ? credentials() : null;
  if (!creds) throw new NoCredentialsError();
  const username = handle.replace(/^@/, '');
  const newest = archive ? archive.posts(handle, { limit: 1 })[0] : null;
  const ctx = { notify: notify || (() => {}), log: log || (() => {}) };
  const r =
    (newest
      ? await backend.execute('refresh_channel', { ...creds, username, since_id: newest.raw_id }, ctx)
      : await backend.execute('scan_channel', { ...creds, username, offset_id: 0 }, ctx)) || {};
  const fresh = newest ? r.delta_posts : r.posts;
  return {
    handle,
    mode: newest ? 'refresh' : 'scan',
    new_posts: Array.isArray(fresh) ? fresh.length : 0,
    refreshed_posts: Array.isArray(r.refreshed_posts) ? r.refreshed_posts.length : 0,
    subscribers_count: r.subscribers_count ?? null,
    channel_title: r.channel_title ?? null,
  };
}

module.exports = { refreshChannel, NoCredentialsError };
