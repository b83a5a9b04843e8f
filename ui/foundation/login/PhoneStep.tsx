// Step "Phone number": the number the confirmation code goes to.
import { useLang } from '../../i18n';
import { Blurb, Buttons, ErrorLine, Field, Link, Title } from './parts';
import { Button } from '../controls';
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
      <Buttons>
        <Button kind="ghost" onClick={() => dispatch({ type: 'back' })}>{t('login.button.back')}</Button>
        <Button kind="lime" strong testId="send-code" disabled={state.busy} onClick={sendCode}>
          {state.busy ? t('login.button.sending') : t('login.phone.sendCode')}
        </Button>
      </Buttons>
    </div>
  );
}
