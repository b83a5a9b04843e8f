// Step "API credentials": the two texts of the user's own Telegram application.
import { useLang } from '../../i18n';
import { color } from '../theme';
import { Blurb, ErrorLine, Field, Title, StepButtons } from './parts';
import type { LoginFlow } from './useLoginFlow';
import { pressable } from '../focus';

/** Telegram's developer portal, where the API texts are made. */
export const PORTAL = 'my.telegram.org';

export interface ApiStepProps {
  flow: LoginFlow;
  /** Opens the developer portal in the browser. */
  onOpenPortal: () => void;
}

export function ApiStep({ flow, onOpenPortal }: ApiStepProps) {
  const { t } = useLang();
  const { state, dispatch, saveApi } = flow;
  return (
    <div>
      <Title>{t('login.api.title')}</Title>
      <Blurb>
        {t('login.api.blurbBefore')}
        <span role="link" {...pressable(onOpenPortal)} style={{ color: color.accent, cursor: 'pointer' }}>
          {PORTAL}
        </span>
        {t('login.api.blurbAfter')}
      </Blurb>
      <Field
        label={t('login.api.idLabel')}
        testId="api-id"
        focus
        placeholder="12345678"
        value={state.apiId}
        onInput={(value) => dispatch({ type: 'edit', field: 'apiId', value })}
        onEnter={saveApi}
      />
      <Field
        label={t('login.api.hashLabel')}
        testId="api-hash"
        placeholder="a1b2c3d4e5f6..."
        value={state.apiHash}
        onInput={(value) => dispatch({ type: 'edit', field: 'apiHash', value })}
        onEnter={saveApi}
      />
      <ErrorLine text={state.error} />
      <StepButtons
        action={{ label: state.busy ? t('login.button.validating') : t('login.button.continue'), testId: 'login-continue', busy: state.busy, run: saveApi }}
      />
    </div>
  );
}
