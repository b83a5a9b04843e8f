// The amber notice under the forms: signing in starts a new Telegram session.
import { useLang } from '../../i18n';
import { bg, color, font, tint } from '../theme';

export function SessionNotice() {
  const { t } = useLang();
  return (
    <div style={{ display: 'flex', gap: 10, marginTop: 28, padding: 12, borderRadius: 8, background: tint(color.warning, 0.08), border: `1px solid ${tint(color.warning, 0.25)}` }}>
      <span
        style={{
          width: 18,
          height: 18,
          flex: '0 0 18px',
          borderRadius: '50%',
          background: color.warning,
          color: bg.window,
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'center',
          font: `700 11px ${font.mono}`,
        }}
      >
        !
      </span>
      <span style={{ fontSize: 11.5, lineHeight: 1.5, color: tint(color.warning, 0.9) }}>{t('login.sessionWarning')}</span>
    </div>
  );
}
