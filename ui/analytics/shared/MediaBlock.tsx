// A post's image from the media folder, or a striped placeholder naming its kind.
import { mediaSrc } from '../../foundation/bridge';
import { bg, font, white } from '../../foundation/theme';

export interface MediaBlockProps {
  /** The post's media kind ("image", …). */
  media: string;
  /** Path below the media folder, or null when the file is not cached. */
  mediaPath: string | null;
  /** Most height of the image in px. */
  maxHeight?: number;
  /** Height of the placeholder in px. */
  placeholderHeight?: number;
}

/** What the placeholder reads for a media kind. */
export function mediaKindLabel(media: string): string {
  const kind = media.toUpperCase();
  return kind === 'IMAGE' || kind === 'VIDEO' || kind === 'LINK' ? kind : 'MEDIA';
}

export function MediaBlock({ media, mediaPath, maxHeight = 280, placeholderHeight = 96 }: MediaBlockProps) {
  const src = mediaPath ? mediaSrc(mediaPath) : '';
  if (mediaPath) {
    return (
      <div style={{ borderRadius: 6, border: `1px solid ${white(0.06)}`, background: bg.sunken, overflow: 'hidden', display: 'flex', justifyContent: 'center' }}>
        <img src={src} loading="lazy" alt="" style={{ maxHeight, maxWidth: '100%', objectFit: 'contain', display: 'block' }} />
      </div>
    );
  }
  return (
    <div
      data-media-placeholder
      style={{
        height: placeholderHeight,
        borderRadius: 6,
        border: `1px dashed ${white(0.1)}`,
        background: `repeating-linear-gradient(45deg, ${white(0.02)} 0 8px, ${white(0.04)} 8px 16px)`,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        font: `10px ${font.mono}`,
        letterSpacing: 1,
        color: white(0.4),
      }}
    >
      {mediaKindLabel(media)}
    </div>
  );
}
