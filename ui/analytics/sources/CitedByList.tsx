// "Cited by": your channels that forward or mention this one, with counts and
// their most recent such posts; a post opens in that channel's post drawer.
import { font, white } from '../../foundation/theme';
import { formatCount, t } from '../../i18n';
import { shortDate } from '../data/mapPost';
import type { CitedByAnswer } from './types';

export interface CitedByListProps {
  answer: CitedByAnswer;
  /** Opens a post of a tracked channel in its drawer. */
  onOpenPost: (handle: string, rawId: number) => void;
}

export function CitedByList({ answer, onOpenPost }: CitedByListProps) {
  if (answer.cited_by.length === 0) {
    return <div data-cited-empty style={{ padding: '24px 4px', color: white(0.55), fontSize: 13 }}>{t('sources.citedBy.empty')}</div>;
  }
  return (
    <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
      {answer.cited_by.map((row) => (
        <li key={row.handle} data-cited-by={row.handle} style={{ padding: '12px 0', borderBottom: `1px solid ${white(0.05)}` }}>
          <div style={{ display: 'flex', alignItems: 'baseline', gap: 12 }}>
            <span style={{ fontSize: 13.5, color: white(0.92), fontWeight: 500 }}>{row.title ?? row.handle}</span>
            <span style={{ font: `10.5px ${font.mono}`, color: white(0.45) }}>{row.handle}</span>
            <span data-col="posts" style={{ marginLeft: 'auto', font: `11.5px ${font.mono}`, color: white(0.75) }}>
              {t('sources.col.posts')}: {formatCount(row.posts)} · {t('sources.col.forwards')}: {formatCount(row.forwards)} · {t('sources.col.mentions')}: {formatCount(row.mentions)}
            </span>
          </div>
          {row.recent.length > 0 && (
            <div style={{ marginTop: 6, display: 'flex', flexDirection: 'column', gap: 4 }}>
              {row.recent.map((post) => (
                <button
                  key={`${post.handle}/${post.raw_id}`}
                  type="button"
                  data-open-post={`${post.handle}/${post.raw_id}`}
                  onClick={() => onOpenPost(post.handle, post.raw_id)}
                  style={{ display: 'flex', gap: 10, textAlign: 'left', padding: '6px 8px', borderRadius: 6, border: `1px solid ${white(0.06)}`, background: white(0.03), color: white(0.75), cursor: 'pointer', font: `12px ${font.ui}` }}
                >
                  <span style={{ flex: '0 0 52px', font: `10.5px ${font.mono}`, color: white(0.45) }}>{shortDate(post.published_at)}</span>
                  <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{post.text}</span>
                </button>
              ))}
            </div>
          )}
        </li>
      ))}
    </ul>
  );
}
