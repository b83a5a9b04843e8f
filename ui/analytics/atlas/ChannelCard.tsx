// The selected channel's card in the map's top-left corner: its topic profile.
import { bg, color, font, tint, white } from '../../foundation/theme';

export interface ChannelCardProps {
  handle: string;
  /** The channel's topics on the map with their shares (0..1), main first. */
  topics: { name: string; weight: number }[];
  /** The channel's map colour (null: not on the map). */
  colour: string | null;
  onClose: () => void;
  /** Keeps presses and clicks from reaching the map. */
  onPress: (e: Event) => void;
}

export function ChannelCard({ handle, topics, colour, onClose, onPress }: ChannelCardProps) {
  const fill = colour ?? color.accent;
  return (
    <div
      data-atlas-card
      onMouseDown={onPress}
      onClick={onPress}
      style={{ position: 'absolute', top: 14, left: 14, width: 240, borderRadius: 11, background: tint(bg.column, 0.97), border: `1px solid ${white(0.06)}`, padding: '12px 14px', cursor: 'default' }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <span style={{ width: 9, height: 9, borderRadius: '50%', background: fill }} />
        <span style={{ fontFamily: font.mono, fontSize: 12 }}>{handle}</span>
        <button type="button" aria-label="Закрыть" onClick={onClose} style={{ marginLeft: 'auto', background: 'none', border: 'none', color: white(0.6), fontSize: 16, cursor: 'pointer' }}>
          ×
        </button>
      </div>
      <div style={{ fontFamily: font.mono, fontSize: 10, color: white(0.45), margin: '8px 0 6px' }}>тематический профиль</div>
      {topics.length === 0 ? (
        <div style={{ fontSize: 12, color: white(0.5) }}>нет данных по темам</div>
      ) : (
        topics.map((topic, i) => {
          const pct = Math.round(topic.weight * 100);
          return (
            <div key={`${topic.name}${i}`} data-atlas-topic style={{ marginBottom: 7 }}>
              <div style={{ display: 'flex', fontSize: 12 }}>
                <span style={{ color: white(0.85) }}>{topic.name}</span>
                <span style={{ marginLeft: 'auto', fontFamily: font.mono, color: color.accentLight }}>{pct}%</span>
              </div>
              <div style={{ marginTop: 3, height: 4, borderRadius: 2, background: white(0.06) }}>
                <div style={{ width: `${Math.max(0, Math.min(100, pct))}%`, height: 4, borderRadius: 2, background: fill }} />
              </div>
            </div>
          );
        })
      )}
    </div>
  );
}
