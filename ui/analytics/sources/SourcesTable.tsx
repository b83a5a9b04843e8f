// "Sources": the channels this one forwards from and mentions, with counts,
// the share of its posts and the views those posts earned here.
import { color, font, tint, white } from '../../foundation/theme';
import { formatCount, t } from '../../i18n';
import { sourceName, type SourcesAnswer } from './types';

export interface SourcesTableProps {
  answer: SourcesAnswer;
  /** Opens the Add-channel dialog with the handle filled in. */
  onAdd: (handle: string) => void;
}

const cell = { padding: '8px 10px', font: `12px ${font.mono}`, color: white(0.8), textAlign: 'right' as const, whiteSpace: 'nowrap' as const };
const head = { ...cell, font: `10px ${font.mono}`, letterSpacing: 0.8, textTransform: 'uppercase' as const, color: white(0.45), fontWeight: 400 };

export function SourcesTable({ answer, onAdd }: SourcesTableProps) {
  const { sources, hidden } = answer;
  return (
    <div>
      {sources.length === 0 ? (
        <div data-sources-empty style={{ padding: '24px 4px', color: white(0.55), fontSize: 13 }}>{t('sources.empty')}</div>
      ) : (
        <table data-sources-table style={{ width: '100%', borderCollapse: 'collapse' }}>
          <thead>
            <tr style={{ borderBottom: `1px solid ${white(0.08)}` }}>
              <th style={{ ...head, textAlign: 'left' }}>{t('sources.col.source')}</th>
              <th style={head}>{t('sources.col.posts')}</th>
              <th style={head}>{t('sources.col.forwards')}</th>
              <th style={head}>{t('sources.col.mentions')}</th>
              <th style={head}>{t('sources.col.share')}</th>
              <th style={head}>{t('sources.col.views')}</th>
              <th style={head} />
            </tr>
          </thead>
          <tbody>
            {sources.map((row) => (
              <tr key={row.key} data-source={row.key} tabIndex={0} style={{ borderBottom: `1px solid ${white(0.04)}` }}>
                <td style={{ ...cell, textAlign: 'left', font: `13px ${font.ui}`, maxWidth: 320, overflow: 'hidden', textOverflow: 'ellipsis' }}>
                  <div style={{ color: white(0.92), overflow: 'hidden', textOverflow: 'ellipsis' }} title={sourceName(row)}>{sourceName(row)}</div>
                  <div style={{ font: `10.5px ${font.mono}`, color: white(0.45) }}>{row.handle ?? t('sources.noHandle')}</div>
                </td>
                <td style={{ ...cell, color: white(0.95) }} data-col="posts">{formatCount(row.posts)}</td>
                <td style={cell} data-col="forwards">{formatCount(row.forwards)}</td>
                <td style={cell} data-col="mentions">{formatCount(row.mentions)}</td>
                <td style={cell} data-col="share">{(row.share * 100).toFixed(1)}%</td>
                <td style={cell} data-col="views">{formatCount(row.views)}</td>
                <td style={{ ...cell, width: 90 }}>
                  {row.tracked ? (
                    <span style={{ font: `10px ${font.mono}`, color: white(0.4) }}>{t('sources.tracked')}</span>
                  ) : row.handle ? (
                    <button
                      type="button"
                      data-add-source={row.handle}
                      title={t('sources.addTitle', { handle: row.handle })}
                      onClick={() => onAdd(row.handle!)}
                      style={{ padding: '3px 10px', borderRadius: 5, cursor: 'pointer', font: `11px ${font.ui}`, background: tint(color.accent, 0.14), border: `1px solid ${tint(color.accent, 0.35)}`, color: color.accentLight }}
                    >
                      {t('sources.add')}
                    </button>
                  ) : null}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {hidden.forwards > 0 && (
        <div data-sources-hidden style={{ marginTop: 12, font: `11px ${font.mono}`, color: white(0.5) }}>
          {t('sources.hidden', { count: formatCount(hidden.forwards), n: formatCount(hidden.posts) })}
        </div>
      )}
    </div>
  );
}
