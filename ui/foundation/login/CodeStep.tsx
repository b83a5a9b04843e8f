// Step "SMS code": five boxes for the confirmation code, with the resend link.
import { useLang } from '../../i18n';
import { white } from '../theme';
import { CodeBoxes } from './CodeBoxes';
import { codeDeliveryText } from './codeDelivery';
import { Blurb, ErrorLine, InfoLine, Link, Title, StepButtons } from './parts';
import type { LoginFlow } from './useLoginFlow';

export function CodeStep({ flow }: { flow: LoginFlow }) {
  const { t } = useLang();
  const { state, dispatch, verifyCode, resend } = flow;
  const delivery = codeDeliveryText(state);
  return (
    <div>
      <Title>{t('login.code.title')}</Title>
      <Blurb>{t(delivery.key, delivery.params)}</Blurb>
      <CodeBoxes value={state.code} onChange={(value) => dispatch({ type: 'editCode', value })} onSubmit={verifyCode} />
      <Link onClick={() => dispatch({ type: 'switchMethod', method: 'qr' })}>{t('login.code.useQr')}</Link>
      <p style={{ margin: '10px 0 0', fontSize: 11.5, lineHeight: 1.45, color: white(0.45) }}>{t('login.code.smsWarning')}</p>
      <Link testId="resend" dim={state.resending} onClick={resend}>
        {state.resending ? t('login.button.sending') : t('login.code.smsInstead')}
      </Link>
      <InfoLine text={state.info} />
      <ErrorLine text={state.error} />
      <StepButtons
        onBack={() => dispatch({ type: 'back' })}
        action={{ label: state.busy ? t('login.button.verifying') : t('login.code.verify'), testId: 'verify-code', busy: state.busy, run: verifyCode }}
      />
    </div>
  );
}
