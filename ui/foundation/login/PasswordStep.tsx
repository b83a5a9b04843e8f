// Step "Cloud password", asked when two-step verification is on.
import { useLang } from '../../i18n';
import { Blurb, Button, Buttons, ErrorLine, Field, Title } from './parts';
import type { LoginFlow } from './useLoginFlow';

export function PasswordStep({ flow }: { flow: LoginFlow }) {
  const { t } = useLang();
  const { state, dispatch, verifyPassword } = flow;
  return (
    <div>
      <Title>{t('login.password.title')}</Title>
      <Blurb>{t('login.password.blurb')}</Blurb>
      <Field
        type="password"
        testId="password"
        placeholder="••••••••"
        value={state.password}
        onInput={(value) => dispatch({ type: 'edit', field: 'password', value })}
        focus
        onEnter={verifyPassword}
      />
      <ErrorLine text={state.error} />
      <Buttons>
        <Button onClick={() => dispatch({ type: 'back' })}>{t('login.button.back')}</Button>
        <Button primary testId="verify-password" disabled={state.busy} onClick={verifyPassword}>
          {state.busy ? t('login.button.verifying') : t('login.button.continue')}
        </Button>
      </Buttons>
    </div>
  );
}
