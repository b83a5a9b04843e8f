// The post detail sliding in from the right over a dimmed window.
import { useRef } from 'preact/hooks';
import { useFocusTrap } from '../../foundation/focus';
import { useEscape } from '../../foundation/useEscape';
import { ensureAnimations } from '../shared/animations';
import { PostDetail, type PostDetailProps } from './PostDetail';
import { bg, black, white } from '../../foundation/theme';

export type PostDrawerProps = Omit<PostDetailProps, 'onClose'> & {
  /** Closes the drawer (dimmer click, back button, Escape). */
  onClose: () => void;
};

export function PostDrawer(props: PostDrawerProps) {
  ensureAnimations();
  useEscape(props.onClose);
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog);
  return (
    <div data-post-drawer style={{ position: 'fixed', inset: 0, zIndex: 40, background: black(0.55) }} onClick={props.onClose}>
      <div
        ref={dialog}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={`${props.channel.name} · ${props.post.time}`}
        onClick={(e) => e.stopPropagation()}
        style={{
          position: 'absolute',
          top: 0,
          right: 0,
          bottom: 0,
          width: 720,
          maxWidth: '100%',
          background: bg.window,
          borderLeft: `1px solid ${white(0.1)}`,
          boxShadow: `-24px 0 60px ${black(0.5)}`,
          animation: 'korvane-drawer-in 200ms ease-out',
        }}
      >
        <PostDetail {...props} />
      </div>
    </div>
  );
}
