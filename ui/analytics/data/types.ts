// The page's records of posts and of what a scan says about a channel.
import type { RawPost } from '../../../sidecar/src/shared/contract';

/** One post as the page holds it, in memory and in the post cache. */
export interface PostRecord {
  /** "p" + raw message id: the key of the card in lists. */
  id: string;
  /** The Telegram message id: the post's identity everywhere. */
  rawId: number;
  /** Relative age computed when the record was made ("3h ago"). */
  time: string;
  /** "Mar 5" (en-US, abbreviated month and day); empty without a date. */
  date: string;
  /** `published_at` as received (ISO 8601); absent without a date. */
  fullDate?: string;
  text: string;
  media: 'image' | null;
  /** Path relative to the media directory, or null. */
  mediaPath: string | null;
  views: number;
  viewsDelta: string;
  forwards: number;
  reactions: number;
  reactionsBreakdown: unknown;
  comments: number;
  /** Engagement rate, one decimal, "0" when views is 0. */
  er: string;
  /** Share rate, two decimals, "0" when views is 0. */
  sr: string;
  spark: number[];
  pinned: boolean;
}

/** What the last scan or refresh said about the channel as a whole. */
export interface ChannelStats {
  subscribers_count?: number;
  channel_title?: string;
  can_view_stats: boolean;
  stats_dc: unknown;
}

/** The per-channel value stored under "scan:@name". */
export interface PostCache {
  posts: PostRecord[];
  stats: ChannelStats | null;
  timestamp: number;
}

/** Time ranges of the dashboard. */
export type { Range } from '../../../sidecar/src/shared/windows';

/** One post as the engine sends it: the engine's own type. */
export type { RawPost };

/** Channel-wide fields of a scan or refresh result. */
export interface ChannelResultFields {
  subscribers_count?: number;
  channel_title?: string;
  can_view_stats?: boolean;
  stats_dc?: unknown;
}

/** Result of `scan_channel`. */
export interface ScanResult extends ChannelResultFields {
  posts?: RawPost[];
}

/** Result of `refresh_channel`. */
export interface RefreshResult extends ChannelResultFields {
  refreshed_posts?: RawPost[];
  delta_posts?: RawPost[];
}

/** How a refresh runs: a full scan (`initial`, `full`) or a scoped refresh. */
export type RefreshMode = 'initial' | 'full' | 'scoped';

/** The one status banner the channel view holds. */
export interface Banner {
  type: string;
  message: string;
}

/** Kinds of posts the feed can be narrowed to. */
export type FeedFilter = 'all' | 'text' | 'media' | 'links';

/** Screens that replace the dashboard in the main column. */
export type SubView = 'dashboard' | 'top' | 'ads' | 'tag';
