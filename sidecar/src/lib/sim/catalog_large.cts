// The large simulated world: the catalogue's fourteen channels and 86 regional
// and themed editions of them, 100 channels of 1,000 to 18,000 posts of
// history each at the anchor date (about 450,000 then; every channel reaches
// back one year and keeps its pace, so a month later they hold 1,100 to
// 20,000 and about 500,000 in all). What a busy agency tracks; used by the scale benchmarks and
// the end-to-end journey on many channels.

import { CHANNELS, type ChannelDef } from './catalog.cjs';
import { rng } from './random.cjs';

/** Channels of the large world. */
export const LARGE_CHANNEL_COUNT = 100;
/** Fewest and most posts of history a channel of the large world has. */
export const LARGE_HISTORY_MIN = 1000;
export const LARGE_HISTORY_MAX = 18000;
/** Days of history every channel of the large world has before the anchor date. */
const HISTORY_DAYS = 365;
/** Shape of the spread of histories: most channels are small, a few very large. */
const SPREAD = 1.6;

/** Edition names per language: the handle's suffix and the title's. */
const EDITIONS: Readonly<Record<ChannelDef['lang'], readonly (readonly [string, string])[]>> = {
  en: [
    ['weekly', 'Weekly'], ['world', 'World'], ['europe', 'Europe'], ['asia', 'Asia'], ['plus', 'Plus'],
    ['pro', 'Pro'], ['live', 'Live'], ['uk', 'UK'], ['latam', 'LatAm'],
  ],
  ru: [
    ['msk', 'Москва'], ['spb', 'Петербург'], ['kazan', 'Казань'], ['plus', 'Плюс'], ['nedelya', 'Неделя'],
    ['online', 'Онлайн'], ['live', 'Live'], ['ural', 'Урал'], ['sibir', 'Сибирь'],
  ],
};

/** Posts of history of the channel at `rank` (0 smallest) among `count`. */
export function largeHistory(rank: number, count = LARGE_CHANNEL_COUNT): number {
  const x = ((rank + 0.5) / count) ** SPREAD;
  return Math.round(LARGE_HISTORY_MIN * (LARGE_HISTORY_MAX / LARGE_HISTORY_MIN) ** x);
}

/**
 * The large world's 100 channels for a seed: the catalogue's own first, then
 * editions of them round the catalogue. Histories are spread from 1,000 to
 * 20,000 posts and shuffled by the seed; each channel posts at the pace that
 * fills its history in one year.
 */
export function largeCatalog(seed: string): ChannelDef[] {
  const bases: { def: ChannelDef; suffix: string | null; title: string | null }[] = CHANNELS.map((def) => ({ def, suffix: null, title: null }));
  for (let k = 0; bases.length < LARGE_CHANNEL_COUNT; k++) {
    const def = CHANNELS[k % CHANNELS.length];
    // An edition named as its channel ends ("afisha_msk" in Moscow) is left out.
    const editions = EDITIONS[def.lang].filter(([suffix]) => !def.handle.endsWith(`_${suffix}`));
    const [suffix, title] = editions[Math.floor(k / CHANNELS.length)];
    bases.push({ def, suffix, title });
  }
  // A seeded shuffle of the histories over the channels.
  const order = bases.map((_, i) => i);
  const r = rng(seed, 'large-world');
  for (let i = order.length - 1; i > 0; i--) {
    const j = r.int(0, i);
    [order[i], order[j]] = [order[j], order[i]];
  }
  const perWeekday = (5 + 2 * 0.6) / 7;
  return bases.map(({ def, suffix, title }, i): ChannelDef => {
    const history = largeHistory(order[i]);
    const cadence = history / HISTORY_DAYS / perWeekday;
    if (!suffix) return { ...def, history, cadence };
    const c = rng(seed, 'large-world', def.handle, suffix);
    return {
      ...def,
      handle: `${def.handle}_${suffix}`,
      title: `${def.title} ${title}`,
      subs: Math.round(def.subs * (0.08 + 0.9 * c.next())),
      growth: def.growth * (0.5 + c.next()),
      reach: def.reach * (0.8 + 0.4 * c.next()),
      history,
      cadence,
      admin: false,
      // Apart from every other channel's ids, as a real channel's would be.
      idBase: def.idBase + 100_000 * (1 + Math.floor(i / CHANNELS.length)),
      hue: (def.hue + 25 * (1 + Math.floor(i / CHANNELS.length))) % 360,
      pinnedText: undefined,
    };
  });
}
