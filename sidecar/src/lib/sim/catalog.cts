// The simulated Telegram's public channels. Figures are as of the world's
// anchor date; the world grows them forward and backward in time from there.
// Texts are built from each topic's lines, with {a} {b} {c} drawn from the
// channel's word lists, {n} a small number, {d} a digit, {h}:{mm} a time of
// day and {pct} a percentage. The channels themselves are in catalog_en.cts
// and catalog_ru.cts.

import { EN_CHANNELS } from './catalog_en.cjs';
import { RU_CHANNELS } from './catalog_ru.cjs';

/** One topic of a channel: the lines its posts are made of. */
export interface TopicDef {
  id: string;
  name: string;
  /** Share of the channel's posts, relative to its other topics. */
  weight: number;
  /** Multiplier of the views its posts get. */
  mult: number;
  lines: readonly string[];
}

/** One simulated channel. */
export interface ChannelDef {
  handle: string;
  title: string;
  lang: 'en' | 'ru';
  /** Hours from UTC of the channel's local time. */
  tz: number;
  description: string;
  /** Subscribers at the anchor date. */
  subs: number;
  /** Daily growth rate of the subscriber count. */
  growth: number;
  /** Views of a post as a share of subscribers. */
  reach: number;
  /** Forwards per view. */
  sr: number;
  /** Reactions per view. */
  er: number;
  /** Posts a weekday. */
  cadence: number;
  /** Posts published before the anchor date. */
  history: number;
  /** Share of posts with a picture. */
  media: number;
  /** Share of posts with a link. */
  links: number;
  /** Whether the signed-in account administers it (post statistics). */
  admin: boolean;
  /** First message id. */
  idBase: number;
  /** Hue of its pictures. */
  hue: number;
  site: string;
  emoji: readonly (readonly [string, number])[];
  fill: Readonly<Record<string, readonly string[]>>;
  topics: readonly TopicDef[];
  pinnedText?: string;
}

export const CHANNELS: readonly ChannelDef[] = [...EN_CHANNELS, ...RU_CHANNELS];

/** Words added around posts so that texts differ in length and tone. */
export const VOICE: Readonly<Record<ChannelDef['lang'], { openers: readonly string[]; closers: readonly string[]; more: readonly string[] }>> = {
  en: {
    openers: ['', '', '', 'Breaking: ', 'Worth a read: ', '🔥 ', '👀 ', 'Quick one: '],
    closers: ['', '', 'Thoughts?', 'Details below 👇', 'Save this for later.', 'More on our site.', 'What do you think?'],
    more: ['Full story at the link.', 'We will update this post as we learn more.', 'Numbers in the thread.'],
  },
  ru: {
    openers: ['', '', '', 'Срочно: ', 'Стоит прочитать: ', '🔥 ', '👀 ', 'Коротко: '],
    closers: ['', '', 'Что думаете?', 'Подробности ниже 👇', 'Сохраняйте, пригодится.', 'Ставьте реакцию, если полезно.'],
    more: ['Подробности по ссылке.', 'Обновим пост, когда появятся детали.', 'Цифры — в комментариях.'],
  },
};
