// Step "Cloud password", asked when two-step verification is on.
import { useLang } from '../../i18n';
import { Blurb, Buttons, ErrorLine, Field, Title } from './parts';
import { Button } from '../controls';
import type { LoginFlow } from './useLoginFlow';

export function PasswordStep({ flow }: { flow: LoginFlow }) {
  const { t } = useLang();
  const { state, dispatch, verifyPassword } = flow;
  return (
    <div>
      <Title>{t('login.password.title')}</Title>
      <Blurb>{t('login.password.blurb')}</Blurb>
      <Field
        masked
        testId="password"
        placeholder="••••••••"
        value={state.password}
        onInput={(value) => dispatch({ type: 'edit', field: 'password', value })}
        focus
        onEnter={verifyPassword}
      />
      <ErrorLine text={state.error} />
      <Buttons>
        <Button kind="ghost" onClick={() => dispatch({ type: 'back' })}>{t('login.button.back')}</Button>
        <Button kind="lime" strong testId="verify-password" disabled={state.busy} onClick={verifyPassword}>
          {state.busy ? t('login.button.verifying') : t('login.button.continue')}
        </Button>
      </Buttons>
    </div>
  );
}
