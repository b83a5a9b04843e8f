// Step "Scan QR code": the login link as a QR code while the QR process runs.
import { useLang } from '../../i18n';
import { font, white } from '../theme';
import { QrCode } from './QrCode';
import { Blurb, ErrorLine, Link, Spinner, Title, StepButtons } from './parts';
import type { LoginFlow } from './useLoginFlow';

export function QrStep({ flow }: { flow: LoginFlow }) {
  const { t } = useLang();
  const { state, dispatch } = flow;
  return (
    <div>
      <Title>{t('login.qr.title')}</Title>
      <Blurb>{t('login.qr.blurb')}</Blurb>
      <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
        <div style={{ width: 220, height: 220, flex: '0 0 220px', display: 'flex', alignItems: 'center', justifyContent: 'center', borderRadius: 10, background: white(0.03) }}>
          {state.qrText ? (
            <QrCode text={state.qrText} />
          ) : (
            <div style={{ textAlign: 'center', font: `11px ${font.mono}`, color: white(0.5) }}>
              <Spinner />
              <div style={{ marginTop: 10 }}>{t('login.qr.loading')}</div>
            </div>
          )}
        </div>
      </div>
      <ol style={{ margin: '18px 0 0', paddingLeft: 18, fontSize: 12.5, lineHeight: 1.8, color: white(0.7) }}>
        <li>{t('login.qr.step1')}</li>
        <li>{t('login.qr.step2')}</li>
        <li>{t('login.qr.step3')}</li>
      </ol>
      <ErrorLine text={state.error} />
      {state.error && (
        <Link testId="qr-retry" onClick={() => dispatch({ type: 'qrRetry' })}>
          {t('login.qr.retry')}
        </Link>
      )}
      <Link testId="use-phone" onClick={() => dispatch({ type: 'switchMethod', method: 'phone' })}>
        {t('login.qr.usePhone')}
      </Link>
      <StepButtons onBack={() => dispatch({ type: 'back' })} />
    </div>
  );
}
