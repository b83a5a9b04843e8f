// Step "Syncing channels": shown for the pause before the app takes over.
import { useLang } from '../../i18n';
import { font, white } from '../theme';
import { Blurb, Spinner, Title } from './parts';

export function FinishingStep() {
  const { t } = useLang();
  return (
    <div data-testid="login-syncing">
      <Title>{t('login.syncing.title')}</Title>
      <Blurb>{t('login.syncing.blurb')}</Blurb>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, font: `12px ${font.mono}`, color: white(0.6) }}>
        <Spinner />
        {t('login.syncing.loading')}
      </div>
    </div>
  );
}
