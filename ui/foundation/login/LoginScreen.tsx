// Connects the user's Telegram account by QR code or by phone code, with the
// cloud password when two-step verification is on.
import { useLang } from '../../i18n';
import type { ElectronAPI } from '../bridge';
import { useEngineClient } from '../engine';
import { bg, font, white } from '../theme';
import type { LoginRecord } from '../types';
import { ensureBaseStyles } from '../style/globalStyle';
import { ApiStep, PORTAL } from './ApiStep';
import { CodeStep } from './CodeStep';
import { FinishingStep } from './FinishingStep';
import { LoginSidePanel } from './LoginSidePanel';
import { PasswordStep } from './PasswordStep';
import { DEMO_PHONE, PhoneStep } from './PhoneStep';
import { QrStep } from './QrStep';
import { SessionNotice } from './SessionNotice';
import { stepKeys, stepPosition } from './steps';
import { useLoginFlow, type LoginFlow } from './useLoginFlow';

export interface LoginScreenProps {
  /** Hands the completed sign-in to the app root. */
  onSignedIn: (record: LoginRecord) => void;
  /** The page's bridge to the shell, handed down by the app root; none outside the shell. */
  bridge?: ElectronAPI;
}

/** The form of the flow's current step. */
function StepForm({ flow, onOpenPortal }: { flow: LoginFlow; onOpenPortal: () => void }) {
  switch (flow.state.step) {
    case 'api':
      return <ApiStep flow={flow} onOpenPortal={onOpenPortal} />;
    case 'qr':
      return <QrStep flow={flow} />;
    case 'phone':
      return <PhoneStep flow={flow} />;
    case 'code':
      return <CodeStep flow={flow} />;
    case 'password':
      return <PasswordStep flow={flow} />;
    case 'finishing':
      return <FinishingStep />;
  }
}

export function LoginScreen({ onSignedIn, bridge }: LoginScreenProps) {
  ensureBaseStyles();
  const { t } = useLang();
  const client = useEngineClient(bridge);
  const flow = useLoginFlow({ client, store: bridge?.store, onSignedIn });
  const { step, method } = flow.state;
  const openPortal = () => void bridge?.openExternal(`https://${PORTAL}`)?.catch(() => {});

  return (
    <div data-testid="login" style={{ position: 'fixed', inset: 0, display: 'flex', background: bg.window, color: white(0.9), font: `13px ${font.ui}` }}>
      <div data-korvane-drag-region="true" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 52 }} />
      <LoginSidePanel method={method} step={step} onSkip={() => onSignedIn({ phone: DEMO_PHONE, demo: true })} />
      <main style={{ flex: 1, display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24, overflowY: 'auto' }}>
        <div style={{ width: 380 }}>
          <div data-testid="login-step-label" style={{ marginBottom: 14, font: `10.5px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase', color: white(0.4) }}>
            {t('login.stepLabel', { current: stepPosition(method, step), total: stepKeys(method).length })}
          </div>
          {/* Each step mounts afresh so its field takes the focus. */}
          <div key={step}>
            <StepForm flow={flow} onOpenPortal={openPortal} />
          </div>
          {step !== 'finishing' && <SessionNotice />}
        </div>
      </main>
    </div>
  );
}
