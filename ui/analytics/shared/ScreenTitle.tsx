// The left end of a full-width screen's header bar: the "←" back button and
// the screen's title over its subtitle.
import type { ComponentChildren } from 'preact';
import { font, white } from '../../foundation/theme';
import { useLang } from '../../i18n';
import { BACK_BUTTON } from '../ads/look';

export interface ScreenTitleProps {
  title: ComponentChildren;
  /** The channel and what the screen counts, under the title. */
  subtitle: ComponentChildren;
  /** Closes the screen, back to the dashboard. */
  onBack: () => void;
}

export function ScreenTitle({ title, subtitle, onBack }: ScreenTitleProps) {
  const { t } = useLang();
  return (
    <>
      <button type="button" style={BACK_BUTTON} title={t('topPostsView.backTitle')} aria-label={t('topPostsView.backTitle')} onClick={() => onBack()}>
        ←
      </button>
      <div style={{ minWidth: 0 }}>
        <div style={{ fontSize: 14, fontWeight: 600, color: white(1) }}>{title}</div>
        <div style={{ fontFamily: font.mono, fontSize: 10.5, color: white(0.5), whiteSpace: 'nowrap' }}>{subtitle}</div>
      </div>
    </>
  );
}
