// Account: who is signed in, and the way out (or in, from demo mode).
import { useLang } from '../../i18n';
import { color, white } from '../theme';
import type { AccountRecord } from '../types';
import { Button, InfoCard, Note } from './parts';

export interface AccountTabProps {
  account: AccountRecord | null;
  /** Runs the app root's sign-out, which leads to the login screen. */
  onSignOut: () => void;
}

export function AccountTab({ account, onSignOut }: AccountTabProps) {
  const { t } = useLang();
  const demo = account?.demo === true;
  return (
    <div>
      <InfoCard
        rows={[
          { label: t('settings.account.account'), value: account?.phone || t('settings.account.notSet'), mono: true },
          {
            label: t('settings.account.status'),
            value: demo ? t('settings.account.demoMode') : t('settings.account.connected'),
            tone: demo ? color.warning : color.good,
            testId: 'account-status',
          },
          { label: t('settings.account.apiCredentials'), value: account?.apiId ? t('settings.account.configured') : t('settings.account.builtIn'), testId: 'account-credentials' },
          { label: t('settings.account.session'), value: t('settings.account.sessionStored') },
        ]}
      />
      {demo && <Note warning>{t('settings.account.demoNote')}</Note>}
      <div style={{ marginTop: 16 }}>
        <Button tone={demo ? 'blue' : 'red'} onClick={onSignOut} testId="account-sign-out">
          {demo ? t('settings.account.signIn') : t('settings.account.signOut')}
        </Button>
      </div>
      <div style={{ marginTop: 10, fontSize: 11.5, lineHeight: 1.45, color: white(0.45) }}>{t('settings.account.signOutNote')}</div>
    </div>
  );
}
