// The page's records of posts and of what a scan says about a channel.
import type { RawPost } from '../../../sidecar/src/shared/contract';
import type { PostRecord } from '../../../sidecar/src/shared/posts';

/** One post as the page holds it, in memory and in the post cache. */
export type { PostRecord } from '../../../sidecar/src/shared/posts';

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
