// One channel of the sidebar list.
import { useState } from 'preact/hooks';
import { formatCount } from '../../i18n';
import { color, font, tint, white } from '../theme';
import type { ChannelRecord, Topic } from '../types';
import { avatarColor, avatarHue, avatarInitials } from '../channels/format';
import { normaliseTags, thirtyDayChange } from '../channels/list';
import { topicTooltip } from './topics';
import { TagIcon } from './icons';
import { pressable } from '../focus';

export interface ChannelRowProps {
  channel: ChannelRecord;
  /** Whether this is the selected channel. */
  selected: boolean;
  /** The channel's topic profile, main topic first. */
  topics: Topic[];
  /** Current time, for the thirty-day change. */
  now: number;
  onSelect: () => void;
  /** Opens the tag editor below this row. */
  onEditTags: () => void;
  onRemove: () => void;
}

const iconButton = {
  width: 18,
  height: 18,
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  borderRadius: 4,
  border: 0,
  padding: 0,
  background: white(0.06),
  color: white(0.7),
  cursor: 'pointer',
  font: `12px ${font.mono}`,
};

function ChangeLabel({ change }: { change: number }) {
  if (change === 0) return null;
  const up = change > 0;
  return (
    <span style={{ color: up ? color.good : color.badText, font: `10px ${font.mono}` }}>
      {(up ? '+' : '-') + formatCount(Math.abs(change))}
    </span>
  );
}

export function ChannelRow({ channel, selected, topics, now, onSelect, onEditTags, onRemove }: ChannelRowProps) {
  const [pointer, setPointer] = useState(false);
  const [focused, setFocused] = useState(false);
  // The row's own buttons show under the pointer and while the focus is in the row.
  const hover = pointer || focused;
  const name = String(channel.name ?? '');
  const hue = avatarHue(name);
  const tags = normaliseTags(channel.tags);
  const unread = typeof channel.unread === 'number' ? channel.unread : 0;
  return (
    <div
      data-testid="channel-row"
      data-handle={channel.handle}
      role="link"
      aria-current={selected ? 'page' : undefined}
      {...pressable(onSelect)}
      onMouseEnter={() => setPointer(true)}
      onMouseLeave={() => setPointer(false)}
      onFocusIn={() => setFocused(true)}
      onFocusOut={(e: FocusEvent) => {
        if (!(e.currentTarget as Element).contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
      style={{
        position: 'relative',
        display: 'flex',
        gap: 9,
        padding: '7px 10px',
        margin: '0 6px',
        borderRadius: 6,
        cursor: 'pointer',
        background: selected ? white(0.07) : hover ? white(0.03) : 'transparent',
      }}
    >
      <div
        aria-hidden="true"
        style={{
          flex: '0 0 24px',
          height: 24,
          borderRadius: 4,
          background: avatarColor(hue),
          border: `1px solid ${selected ? white(0.45) : white(0.1)}`,
          boxSizing: 'border-box',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          font: `600 9.5px ${font.mono}`,
          color: white(0.92),
        }}
      >
        {avatarInitials(name)}
      </div>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'baseline', gap: 6 }}>
          <span
            style={{
              flex: 1,
              minWidth: 0,
              overflow: 'hidden',
              textOverflow: 'ellipsis',
              whiteSpace: 'nowrap',
              fontSize: 12.5,
              color: white(selected ? 0.95 : 0.82),
            }}
          >
            {name}
          </span>
          {!hover && <ChangeLabel change={thirtyDayChange(channel, now)} />}
        </div>
        <div style={{ display: 'flex', alignItems: 'baseline', gap: 6, marginTop: 2 }}>
          <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', font: `10px ${font.mono}`, color: white(0.4) }}>
            {channel.handle}
          </span>
          {!hover && (
            <span style={{ font: `10px ${font.mono}`, color: white(0.55) }}>
              {formatCount(typeof channel.subs === 'number' ? channel.subs : 0)}
            </span>
          )}
        </div>
        {(topics.length > 0 || tags.length > 0) && (
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 5 }}>
            {topics.length > 0 && (
              <span
                title={topicTooltip(topics)}
                style={{ padding: '1px 5px', borderRadius: 3, font: `9.5px ${font.mono}`, background: tint(color.indigo, 0.14), color: color.indigo }}
              >
                ◆ {topics[0].name}
              </span>
            )}
            {tags.map((tag) => (
              <span key={tag} style={{ padding: '1px 5px', borderRadius: 3, font: `9.5px ${font.mono}`, background: tint(color.accent, 0.12), color: color.accentLight }}>
                #{tag}
              </span>
            ))}
          </div>
        )}
      </div>
      {!hover && unread > 0 && (
        <span
          style={{
            alignSelf: 'center',
            minWidth: 16,
            padding: '1px 5px',
            borderRadius: 8,
            background: color.info,
            color: white(1),
            font: `600 9.5px ${font.mono}`,
            textAlign: 'center',
          }}
        >
          {unread}
        </span>
      )}
      {hover && (
        <div style={{ position: 'absolute', top: 6, right: 8, display: 'flex', gap: 4 }}>
          <button
            type="button"
            data-testid="edit-tags"
            title={`Edit tags for ${channel.handle}`}
            aria-label={`Edit tags for ${channel.handle}`}
            style={iconButton}
            onClick={(e) => {
              e.stopPropagation();
              onEditTags();
            }}
          >
            <TagIcon />
          </button>
          <button
            type="button"
            data-testid="remove-channel"
            title={`Remove ${channel.handle}`}
            aria-label={`Remove ${channel.handle}`}
            style={iconButton}
            onClick={(e) => {
              e.stopPropagation();
              onRemove();
            }}
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}
