// The channel's initials on its hue, as in the channel list.
import { avatarColor, avatarHue, avatarInitials } from '../../foundation/channels';
import { font, white } from '../../foundation/theme';

export interface ChannelAvatarProps {
  /** Channel name the initials and hue come from. */
  name: string;
  /** Side length in px. */
  size?: number;
  /** The selected look, with a brighter border. */
  active?: boolean;
}

export function ChannelAvatar({ name, size = 28, active = true }: ChannelAvatarProps) {
  return (
    <div
      aria-hidden="true"
      style={{
        width: size,
        height: size,
        flex: `0 0 ${size}px`,
        borderRadius: 4,
        background: avatarColor(avatarHue(name)),
        border: `1px solid ${white(active ? 0.28 : 0.08)}`,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        font: `600 ${Math.round(size * 0.4)}px ${font.mono}`,
        color: white(0.92),
        boxSizing: 'border-box',
      }}
    >
      {avatarInitials(name)}
    </div>
  );
}
