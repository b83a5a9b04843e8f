'use strict';
// Shared by the engine's tests and benchmarks; not used at run time.
// A post archive in memory with the read interface of the engine's archive,
// a generator of posts on a few themes in Russian and English, and the
// simulated channels' own posts.

const { rng } = require('../dist/lib/sim/random.cjs');
const { textHash } = require('../dist/lib/atlas/cache.cjs');
const { World } = require('../dist/lib/sim/world.cjs');

/** The archive's read interface over plain lists of posts per handle. */
class FixtureArchive {
  constructor(channels = {}) {
    this.data = new Map();
    this.changes = 0;
    for (const [handle, posts] of Object.entries(channels)) this.add(handle, posts);
  }

  /** Adds or replaces posts (by raw_id) of a channel. */
  add(handle, posts) {
    const list = this.data.get(handle) || [];
    for (const p of posts) {
      const post = { views: 0, forwards: 0, reactions: 0, published_at: new Date(Date.UTC(2026, 10, 1) + p.raw_id * 3600e3).toISOString(), ...p };
      const at = list.findIndex((x) => x.raw_id === p.raw_id);
      if (at >= 0) list[at] = post;
      else list.push(post);
    }
    list.sort((a, b) => b.raw_id - a.raw_id);
    this.data.set(handle, list);
    this.changes++;
  }

  channels() {
    return [...this.data].map(([handle, posts]) => ({ handle, name: handle.slice(1), subs: 1000, lastSeenAt: null, postCount: posts.length }));
  }

  posts(handle, { limit } = {}) {
    const list = this.data.get(handle) || [];
    return limit ? list.slice(0, limit) : list.slice();
  }

  post(handle, rawId) {
    return (this.data.get(handle) || []).find((p) => p.raw_id === rawId) || null;
  }

  *postsOf(handles) {
    for (const h of handles) for (const p of this.posts(h)) yield { handle: h, ...p };
  }

  /** Changes with every add(), as the archive's version changes with every new or edited post. */
  version(handles) {
    return `${this.changes}:${handles.map((h) => (this.data.get(h) || []).length).join(',')}`;
  }
}

/** Word pools per theme; a post mixes words of its theme with filler. */
const THEMES = {
  space: {
    en: ['rocket', 'orbit', 'launch', 'satellite', 'mars', 'astronaut', 'telescope', 'spacecraft'],
    ru: ['ракета', 'орбита', 'запуск', 'спутник', 'марс', 'космонавт', 'телескоп', 'космос'],
  },
  cooking: {
    en: ['recipe', 'soup', 'dough', 'oven', 'pasta', 'sauce', 'dinner', 'baking'],
    ru: ['рецепт', 'суп', 'тесто', 'духовка', 'паста', 'соус', 'ужин', 'выпечка'],
  },
  finance: {
    en: ['investors', 'funding', 'stocks', 'dividends', 'inflation', 'bonds', 'portfolio', 'venture'],
    ru: ['инвесторы', 'инвестиции', 'акции', 'дивиденды', 'инфляция', 'облигации', 'портфель', 'венчур'],
  },
  ai: {
    en: ['neural', 'model', 'agents', 'claude', 'training', 'inference', 'tokens', 'prompt'],
    ru: ['нейросеть', 'модель', 'агенты', 'обучение', 'инференс', 'токены', 'промпт', 'нейросети'],
  },
};
const FILLER = {
  en: ['today', 'news', 'week', 'update', 'story', 'thread', 'look', 'big', 'quick', 'notes'],
  ru: ['сегодня', 'новости', 'неделя', 'обзор', 'история', 'заметки', 'коротко', 'главное', 'итоги', 'подробно'],
};

/** `count` posts on `theme` in `lang`, deterministic for a seed. */
function themedPosts(theme, lang, count, { seed = 1, firstId = 1 } = {}) {
  const rand = rng(seed).next;
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const out = [];
  for (let i = 0; i < count; i++) {
    const n = 8 + Math.floor(rand() * 10);
    const w = [];
    for (let j = 0; j < n; j++) w.push(rand() < 0.55 ? pick(THEMES[theme][lang]) : pick(FILLER[lang]));
    out.push({ raw_id: firstId + i, text: `${w.join(' ')}.`, views: Math.floor(rand() * 50000), forwards: Math.floor(rand() * 300), reactions: Math.floor(rand() * 900) });
  }
  return out;
}

/**
 * The newest `count` posts of each simulated channel named (plain usernames)
 * at `now`, keyed by "@name" as FixtureArchive takes them.
 */
function simulatedPosts(names, count, { seed = 'korvane', now = Date.UTC(2026, 10, 20) } = {}) {
  const world = new World(seed);
  const out = {};
  for (const name of names) {
    const ch = world.channel(name);
    const posts = [];
    for (let i = ch.count(now) - 1; i >= 0 && posts.length < count; i--) {
      const p = ch.post(i, now);
      posts.push({ raw_id: p.id, text: p.text, views: p.views, forwards: p.forwards, reactions: p.reactions, published_at: p.published_at });
    }
    out[`@${name}`] = posts;
  }
  return out;
}

/**
 * `n` posts over `channels` channels, each channel mostly on one theme in
 * one language, every text unique (for the atlas benchmarks).
 */
function themedArchive(n, channels = 16, prefix = '@bench_channel_') {
  const themes = Object.keys(THEMES);
  const out = {};
  const per = Math.ceil(n / channels);
  for (let c = 0; c < channels; c++) {
    const posts = themedPosts(themes[c % themes.length], Math.floor(c / themes.length) % 2 ? 'ru' : 'en', Math.max(0, Math.min(per, n - c * per)), { seed: 100 + c });
    out[`${prefix}${c}`] = posts.map((p, i) => ({ ...p, text: `${p.text} ${c}-${i}` }));
  }
  return new FixtureArchive(out);
}

/**
 * A provider-like unit vector of `dims` per post text of `archive`, by text
 * hash: its channel's theme centre plus noise, so channels of one theme lie
 * together.
 */
function themeVectors(archive, dims = 384) {
  const r = rng('bench-centres');
  const centres = Object.keys(THEMES).map(() => Float32Array.from({ length: dims }, () => r.normal()));
  const out = new Map();
  archive.channels().forEach((ch, c) => {
    const centre = centres[c % centres.length];
    for (const p of archive.posts(ch.handle)) {
      const noise = rng(p.text);
      const v = Float32Array.from(centre, (x) => x + 1.4 * noise.normal());
      const norm = Math.hypot(...v);
      out.set(textHash(p.text), v.map((x) => x / norm));
    }
  });
  return out;
}

module.exports = { FixtureArchive, themedPosts, simulatedPosts, themedArchive, themeVectors, THEMES };
