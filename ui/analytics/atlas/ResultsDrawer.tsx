// The search results along the right edge of the atlas: similar channels and posts.
import { bg, color, font, tint, white } from '../../foundation/theme';
import { atlasCompact, atlasDate, similarityPercents } from './geometry';

/** A channel of a search answer. */
export interface SearchChannel {
  handle: string;
  score?: number;
  hits?: number;
}

/** A post of a search answer. */
export interface SearchPost {
  handle: string;
  rawId: number;
  date?: string;
  text?: string;
  views?: number;
  reactions?: number;
  forwards?: number;
  sr?: number | string;
}

export interface ResultsDrawerProps {
  /** The query the results are for. */
  query: string;
  /** Whether HyDE was in effect. */
  hyde: boolean;
  channels: SearchChannel[];
  posts: SearchPost[];
  /** The map colour of a handle, or null when the channel is not on the map. */
  colourOf: (handle: string) => string | null;
  /** A channel's topic names on the map, main first. */
  topicsOf: (handle: string) => string[];
  /** Hovers a channel (null: none). */
  onHover: (handle: string | null) => void;
  onClose: () => void;
}

export const DRAWER_WIDTH = 380;

const caption = { fontFamily: font.mono, fontSize: 10, letterSpacing: '0.08em', textTransform: 'uppercase' as const, color: white(0.45) };

function Dot({ colour }: { colour: string }) {
  return <span style={{ width: 8, height: 8, borderRadius: '50%', background: colour, flex: '0 0 8px', display: 'inline-block' }} />;
}

export function ResultsDrawer({ query, hyde, channels, posts, colourOf, topicsOf, onHover, onClose }: ResultsDrawerProps) {
  const percents = similarityPercents(channels.map((c) => c.score));
  return (
    <aside
      data-atlas-drawer
      style={{
        position: 'absolute',
        top: 0,
        right: 0,
        bottom: 0,
        width: DRAWER_WIDTH,
        background: tint(bg.column, 0.97),
        borderLeft: `1px solid ${white(0.06)}`,
        display: 'flex',
        flexDirection: 'column',
        zIndex: 5,
        animation: 'korvane-atlas-slide 0.22s ease-out',
      }}
    >
      <div style={{ padding: '16px 18px 12px', borderBottom: `1px solid ${white(0.06)}` }}>
        <div style={{ display: 'flex', alignItems: 'center' }}>
          <span style={caption}>семантический поиск</span>
          <button type="button" aria-label="×" onClick={onClose} style={{ marginLeft: 'auto', background: 'none', border: 'none', color: white(0.6), fontSize: 18, cursor: 'pointer' }}>
            ×
          </button>
        </div>
        <div data-atlas-query style={{ marginTop: 8, fontSize: 16, fontWeight: 600, color: white(0.92), display: 'flex', gap: 8, alignItems: 'center', flexWrap: 'wrap' }}>
          <span>«{query}»</span>
          {hyde && <span style={{ fontFamily: font.mono, fontSize: 10, padding: '2px 6px', borderRadius: 5, background: tint(color.accent, 0.12), color: color.accentLight }}>HyDE</span>}
        </div>
        <div style={{ marginTop: 6, fontFamily: font.mono, fontSize: 11, color: white(0.45) }}>
          {posts.length} постов · {channels.length} каналов в выдаче
        </div>
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: '12px 18px 24px' }}>
        <div style={{ ...caption, margin: '4px 0 10px' }}>Каналы по сходству · {channels.length}</div>
        {channels.map((c, i) => {
          const topics = topicsOf(c.handle).slice(0, 2);
          return (
            <div key={c.handle} data-atlas-result-channel onMouseEnter={() => onHover(c.handle)} onMouseLeave={() => onHover(null)} style={{ padding: '8px 0', borderBottom: `1px solid ${white(0.04)}` }}>
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <Dot colour={colourOf(c.handle) ?? color.accent} />
                <span style={{ fontFamily: font.mono, fontSize: 12, color: white(0.85) }}>{c.handle}</span>
                <span data-atlas-percent style={{ marginLeft: 'auto', fontFamily: font.mono, fontSize: 12, color: color.accentLight }}>
                  {percents[i]}%
                </span>
              </div>
              <div style={{ marginTop: 6, height: 4, borderRadius: 2, background: white(0.06) }}>
                <div style={{ width: `${Math.max(0, Math.min(100, percents[i]))}%`, height: 4, borderRadius: 2, background: colourOf(c.handle) ?? color.accent }} />
              </div>
              <div style={{ marginTop: 5, fontSize: 11, color: white(0.5) }}>
                {c.hits ?? 0} постов в выдаче{topics.length ? ` · ${topics.join(', ')}` : ''}
              </div>
            </div>
          );
        })}
        <div style={{ ...caption, margin: '18px 0 10px' }}>Похожие посты · {posts.length}</div>
        {posts.map((p) => (
          <div key={`${p.handle}|${p.rawId}`} data-atlas-result-post onMouseEnter={() => onHover(p.handle)} onMouseLeave={() => onHover(null)} style={{ borderRadius: 10, background: bg.card, padding: '10px 12px', marginBottom: 8 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
              <Dot colour={colourOf(p.handle) ?? color.accent} />
              <span style={{ fontFamily: font.mono, fontSize: 11, color: white(0.8) }}>{p.handle}</span>
              <span style={{ marginLeft: 'auto', fontFamily: font.mono, fontSize: 10, color: white(0.4) }}>{atlasDate(p.date)}</span>
            </div>
            <div style={{ marginTop: 6, fontSize: 12.5, lineHeight: 1.45, color: white(0.82), whiteSpace: 'pre-wrap', maxHeight: 220, overflowY: 'auto', overflowWrap: 'anywhere' }}>{p.text ?? ''}</div>
            <div style={{ marginTop: 8, display: 'flex', gap: 12, fontFamily: font.mono, fontSize: 10.5, color: white(0.45) }}>
              <span>{atlasCompact(p.views)} просм.</span>
              {!!p.reactions && <span>❤ {p.reactions}</span>}
              {!!p.forwards && <span>🔁 {p.forwards}</span>}
              {p.sr !== undefined && p.sr !== null && <span>SR {p.sr}%</span>}
            </div>
          </div>
        ))}
      </div>
    </aside>
  );
}
