// The post fixtures of the analytics tests: records built directly, or mapped
// from engine posts the way the channel view maps them. Only tests import this.
import { mapPost } from '../data/mapPost';
import type { PostRecord, RawPost } from '../data/types';

const rate = (part: number, views: number, digits: number) => (views > 0 ? ((part / views) * 100).toFixed(digits) : '0');

/** A post record with the given counts; unspecified fields take neutral values. */
export function makePost(rawId: number, fields: Partial<PostRecord> = {}): PostRecord {
  const views = fields.views ?? 0;
  const forwards = fields.forwards ?? 0;
  const reactions = fields.reactions ?? 0;
  return {
    id: `p${rawId}`,
    rawId,
    time: '1d ago',
    date: 'Mar 5',
    text: `post ${rawId}`,
    media: null,
    mediaPath: null,
    viewsDelta: '+0%',
    reactionsBreakdown: [],
    comments: 0,
    spark: [],
    pinned: false,
    ...fields,
    views,
    forwards,
    reactions,
    er: fields.er ?? rate(reactions, views, 1),
    sr: fields.sr ?? rate(forwards, views, 2),
  };
}

/** A post as the engine sends it: the id and the given fields. */
export function rawPost(id: number, fields: Partial<RawPost> = {}): RawPost {
  return { id, ...fields };
}

/** The record the channel view makes of an engine post at `now` (not pinned), with `extra` on top. */
export function mappedPost(raw: RawPost, now: number, extra: Partial<PostRecord> = {}): PostRecord {
  return { ...mapPost(raw, false, now), ...extra };
}
