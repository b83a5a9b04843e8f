// Account: who is signed in, and the way out (or in, from demo mode).
import { color, white } from '../theme';
import type { AccountRecord } from '../types';
import { Button, InfoCard, Note } from '../controls';
import { ACCOUNT_TEXT } from './texts';

export interface AccountTabProps {
  account: AccountRecord | null;
  /** Runs the app root's sign-out, which leads to the login screen. */
  onSignOut: () => void;
}

export function AccountTab({ account, onSignOut }: AccountTabProps) {
  const demo = account?.demo === true;
  return (
    <div>
      <InfoCard
        rows={[
          { label: ACCOUNT_TEXT.account, value: account?.phone || ACCOUNT_TEXT.notSet, mono: true },
          {
            label: ACCOUNT_TEXT.status,
            value: demo ? ACCOUNT_TEXT.demoMode : ACCOUNT_TEXT.connected,
            tone: demo ? color.warning : color.good,
            testId: 'account-status',
          },
          { label: ACCOUNT_TEXT.apiCredentials, value: account?.apiId ? ACCOUNT_TEXT.configured : ACCOUNT_TEXT.builtIn, testId: 'account-credentials' },
          { label: ACCOUNT_TEXT.session, value: ACCOUNT_TEXT.sessionStored },
        ]}
      />
      {demo && <Note warning>{ACCOUNT_TEXT.demoNote}</Note>}
      <div style={{ marginTop: 16 }}>
        <Button size="small" kind={demo ? 'blue' : 'red'} onClick={onSignOut} testId="account-sign-out">
          {demo ? ACCOUNT_TEXT.signIn : ACCOUNT_TEXT.signOut}
        </Button>
      </div>
      <div style={{ marginTop: 10, fontSize: 11.5, lineHeight: 1.45, color: white(0.45) }}>{ACCOUNT_TEXT.signOutNote}</div>
    </div>
  );
}
