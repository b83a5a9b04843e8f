'use strict';
// What every engine.db fixture holds, whatever layout wrote it. The fixture
// builder writes it with the code of each layout; the migration test reads it
// back through today's modules and expects exactly this.

const T0 = Date.UTC(2026, 10, 20, 9, 0, 0);
const T1 = T0 + 6 * 3600e3;

/** The page's keys and values. */
const KEYS = {
  language: 'ru',
  telegramAuth: { phone: '+14155550123', apiId: 123456, apiHash: '0123456789abcdef0123456789abcdef', user: { phone: '+14155550123' } },
  channels: [{ handle: '@techpulse_daily', name: 'TechPulse Daily', subs: 184200, delta: 0, unread: 0, subsHistory: [184000, 184200], tags: ['tech'] }],
  'scan:@techpulse_daily': {
    posts: [{ rawId: 3, text: 'Кино 🎬 и "кавычки"\n', views: 1200 }],
    stats: { subscribers: 184200 },
    timestamp: T0,
  },
  onboardingDone: true,
  emptyList: [],
  zero: 0,
  nothing: null,
};

/** The engine's own records. */
const STATE = {
  'sim.session': { user: { phone: '+14155550123' }, since: '2026-11-01T00:00:00.000Z' },
  'telegram.session': { api_id: 123456, session: 'AQAAAAEAAAAB-fixture-session', user: { phone: '+14155550123' }, since: '2026-11-01T00:00:00.000Z' },
};

const HANDLE = '@techpulse_daily';

/** Posts as a backend hands them out: the first reading. */
const POSTS_FIRST = [
  { raw_id: 1, published_at: '2026-11-19T08:00:00.000Z', text: 'First post', views: 100, forwards: 1, reactions: 2, reactions_breakdown: [{ emoji: '👍', count: 2 }], replies: 0, has_media: false },
  { raw_id: 2, published_at: '2026-11-19T12:30:00.000Z', text: 'Второй пост с картинкой', views: 250, forwards: 4, reactions: 9, reactions_breakdown: [{ emoji: '🔥', count: 9 }], replies: 3, has_media: true, media_kind: 'photo', media_path: '/tmp/media/2.png' },
  { raw_id: 3, published_at: '2026-11-20T07:15:00.000Z', text: 'Кино 🎬 и "кавычки"\n', views: 1200, forwards: 10, reactions: 30, reactions_breakdown: [], replies: 1, has_media: false, grouped_id: '778' },
];

/** The second reading, six hours later: figures moved on posts 1 and 3, post 2 untouched. */
const POSTS_SECOND = [
  { ...POSTS_FIRST[0], views: 180, reactions: 3, reactions_breakdown: [{ emoji: '👍', count: 3 }] },
  { ...POSTS_FIRST[2], views: 2100, forwards: 14 },
];

/** Subscriber counts of the two readings. */
const SUBS = [184000, 184200];

/** Cached vectors: model, the text they were made of, and their numbers. */
const VECTORS = [
  { model: 'fixture/embed-1', text: 'First post', vec: [0.5, -0.25, 0.125, 1] },
  { model: 'fixture/embed-1', text: 'Второй пост с картинкой', vec: [-1, 0, 0.75, 0.0625] },
];

/** A finished map. */
const MAP = { key: 'map:@techpulse_daily', version: '@techpulse_daily:3:1', result: { status: 'success', points: [{ raw_id: 1, x: 0.25, y: -0.5, topic: 0 }], topics: [{ id: 0, label: 'Tech' }] } };

module.exports = { T0, T1, KEYS, STATE, HANDLE, POSTS_FIRST, POSTS_SECOND, SUBS, VECTORS, MAP };
