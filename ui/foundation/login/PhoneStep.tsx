// Step "Phone number": the number the confirmation code goes to.
import { useLang } from '../../i18n';
import { Blurb, ErrorLine, Field, Link, Title, StepButtons } from './parts';
import type { LoginFlow } from './useLoginFlow';

/** The phone a demo sign-in shows, also the field's placeholder. */
export const DEMO_PHONE = '+7 912 345 67 89';

export function PhoneStep({ flow }: { flow: LoginFlow }) {
  const { t } = useLang();
  const { state, dispatch, sendCode } = flow;
  return (
    <div>
      <Title>{t('login.phone.title')}</Title>
      <Blurb>{t('login.phone.blurb')}</Blurb>
      <Field
        testId="phone"
        placeholder={DEMO_PHONE}
        value={state.phone}
        onInput={(value) => dispatch({ type: 'edit', field: 'phone', value })}
        focus
        onEnter={sendCode}
      />
      <Link testId="use-qr" onClick={() => dispatch({ type: 'switchMethod', method: 'qr' })}>
        {t('login.phone.useQr')}
      </Link>
      <ErrorLine text={state.error} />
      <StepButtons
        onBack={() => dispatch({ type: 'back' })}
        action={{ label: state.busy ? t('login.button.sending') : t('login.phone.sendCode'), testId: 'send-code', busy: state.busy, run: sendCode }}
      />
    </div>
  );
}
