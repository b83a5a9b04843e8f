// The login screen's left panel: the hero text, the step list and "Skip (Demo Mode)".
import { useLang } from '../../i18n';
import { bg, color, font, tint, white } from '../theme';
import type { LoginMethod, LoginStep } from './loginFlow';
import { stepKeys, stepPosition } from './steps';

export interface LoginSidePanelProps {
  method: LoginMethod;
  step: LoginStep;
  /** Enters the application without an account. */
  onSkip: () => void;
}

export function LoginSidePanel({ method, step, onSkip }: LoginSidePanelProps) {
  const { t } = useLang();
  const position = stepPosition(method, step);
  return (
    <aside style={{ width: 320, flex: '0 0 320px', display: 'flex', flexDirection: 'column', background: bg.panel, borderRight: `1px solid ${white(0.07)}`, padding: '64px 28px 24px', boxSizing: 'border-box', overflowY: 'auto' }}>
      <div style={{ font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase', color: white(0.4) }}>{t('login.brandSetup')}</div>
      <h1 style={{ margin: '14px 0 10px', fontSize: 22, fontWeight: 600, lineHeight: 1.25, whiteSpace: 'pre-line', color: white(1) }}>{t('login.heroTitle')}</h1>
      <p style={{ margin: 0, fontSize: 12.5, lineHeight: 1.5, color: white(0.55) }}>{t('login.heroBlurb')}</p>
      <ol data-testid="login-steps" style={{ listStyle: 'none', padding: 0, margin: '26px 0 0' }}>
        {stepKeys(method).map((key, i) => (
          <StepItem key={key} n={i + 1} position={position} label={t(key)} />
        ))}
      </ol>
      <div style={{ marginTop: 18, padding: 12, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.07)}` }}>
        <div style={{ fontSize: 12, fontWeight: 600, color: white(0.8) }}>{t('login.needKeysTitle')}</div>
        <div style={{ marginTop: 5, fontSize: 11.5, lineHeight: 1.5, color: white(0.5) }}>{t('login.needKeysBody')}</div>
      </div>
      <button
        type="button"
        data-testid="skip-demo"
        onClick={onSkip}
        style={{ marginTop: 'auto', height: 34, borderRadius: 6, background: 'none', border: `1px solid ${white(0.12)}`, color: white(0.6), cursor: 'pointer', font: `12px ${font.ui}` }}
      >
        {t('login.skipDemo')}
      </button>
    </aside>
  );
}

/** One entry of the step list: its number in a circle, or "✓" once done. */
function StepItem({ n, position, label }: { n: number; position: number; label: string }) {
  const done = n < position;
  const current = n === position;
  return (
    <li style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 10, fontSize: 12.5, color: current ? white(1) : white(done ? 0.6 : 0.4) }}>
      <span
        style={{
          width: 22,
          height: 22,
          flex: '0 0 22px',
          borderRadius: '50%',
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'center',
          font: `10.5px ${font.mono}`,
          boxSizing: 'border-box',
          border: `1px solid ${current ? color.accent : white(0.15)}`,
          background: done ? tint(color.accent, 0.15) : 'transparent',
          color: done || current ? color.accent : white(0.5),
        }}
      >
        {done ? '✓' : n}
      </span>
      {label}
    </li>
  );
}
