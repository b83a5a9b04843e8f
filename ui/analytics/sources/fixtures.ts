// Engine answers shaped as the engine <-> page contract fixes them, for the
// Sources view's tests.

export const SOURCES_ANSWER = {
  handle: '@alpha',
  range: '30d',
  posts: 40,
  sources: [
    { key: '@newswire', handle: '@newswire', channel_id: '1001', title: 'Newswire', forwards: 9, mentions: 3, posts: 10, share: 0.25, views: 48200, tracked: false },
    { key: '@beta', handle: '@beta', channel_id: '1002', title: 'Beta', forwards: 2, mentions: 4, posts: 5, share: 0.125, views: 9100, tracked: true },
    { key: 'id:1003', handle: null, channel_id: '1003', title: 'Closed Club', forwards: 1, mentions: 0, posts: 1, share: 0.025, views: 700, tracked: false },
  ],
  hidden: { forwards: 4, posts: 3, views: 2100 },
};

export const CITED_BY_ANSWER = {
  handle: '@alpha',
  range: '30d',
  cited_by: [
    {
      handle: '@beta',
      title: 'Beta',
      forwards: 3,
      mentions: 1,
      posts: 4,
      // Not in time order, one without a date: the view shows them newest first.
      recent: [
        { handle: '@beta', raw_id: 70, published_at: '2026-12-01T09:00:00Z', text: 'Earlier forward' },
        { handle: '@beta', raw_id: 60, published_at: null, text: 'Undated' },
        { handle: '@beta', raw_id: 77, published_at: '2026-12-10T09:00:00Z', text: 'Beta quotes Alpha on prices' },
      ],
    },
  ],
};

export const NETWORK_ANSWER = {
  range: '30d',
  nodes: [
    { key: '@alpha', handle: '@alpha', title: 'Alpha', subs: 5000, tracked: true },
    { key: '@beta', handle: '@beta', title: 'Beta', subs: 20000, tracked: true },
    { key: '@newswire', handle: '@newswire', title: 'Newswire', subs: 90000, tracked: false },
    { key: 'id:1003', handle: null, title: 'Closed Club', subs: null, tracked: false },
  ],
  edges: [
    { from: '@alpha', to: '@newswire', forwards: 9, mentions: 3, weight: 12 },
    { from: '@alpha', to: '@beta', forwards: 2, mentions: 4, weight: 6 },
    { from: '@beta', to: '@alpha', forwards: 3, mentions: 1, weight: 4 },
    { from: '@alpha', to: 'id:1003', forwards: 1, mentions: 0, weight: 1 },
  ],
};
