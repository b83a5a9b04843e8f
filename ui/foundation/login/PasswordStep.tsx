// Step "Cloud password", asked when two-step verification is on.
import { useLang } from '../../i18n';
import { Blurb, ErrorLine, Field, Title, StepButtons } from './parts';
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
      <StepButtons
        onBack={() => dispatch({ type: 'back' })}
        action={{ label: state.busy ? t('login.button.verifying') : t('login.button.continue'), testId: 'verify-password', busy: state.busy, run: verifyPassword }}
      />
    </div>
  );
}
