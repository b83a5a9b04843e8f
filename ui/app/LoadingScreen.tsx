// Shown while the start-up tasks are still deciding which screen comes first.
import { bg, font, white } from '../foundation/theme';

export function LoadingScreen() {
  return (
    <div data-testid="loading" style={{ position: 'fixed', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', background: bg.window, font: `12px ${font.mono}`, color: white(0.5) }}>
      Loading...
    </div>
  );
}
