// The post detail sliding in from the right over a dimmed window.
import { useEscape } from '../../foundation/useEscape';
import { ensureAnimations } from '../shared/animations';
import { PostDetail, type PostDetailProps } from './PostDetail';

export type PostDrawerProps = Omit<PostDetailProps, 'onClose'> & {
  /** Closes the drawer (dimmer click, back button, Escape). */
  onClose: () => void;
};

export function PostDrawer(props: PostDrawerProps) {
  ensureAnimations();
  useEscape(props.onClose);
  return (
    <div data-post-drawer style={{ position: 'fixed', inset: 0, zIndex: 40, background: 'rgba(0,0,0,0.55)' }} onClick={props.onClose}>
      <div
        role="dialog"
        aria-modal="true"
        onClick={(e) => e.stopPropagation()}
        style={{
          position: 'absolute',
          top: 0,
          right: 0,
          bottom: 0,
          width: 720,
          maxWidth: '100%',
          background: '#0f1115',
          borderLeft: '1px solid rgba(255,255,255,0.1)',
          boxShadow: '-24px 0 60px rgba(0,0,0,0.5)',
          animation: 'korvane-drawer-in 200ms ease-out',
        }}
      >
        <PostDetail {...props} />
      </div>
    </div>
  );
}
