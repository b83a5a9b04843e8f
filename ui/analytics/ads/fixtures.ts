// Small post records for the analytics tests of these views.
import type { PostRecord } from '../data/types';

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
