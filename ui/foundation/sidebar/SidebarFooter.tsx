// Engine, session, last sync, language, sign-out and background-scan lines.
import { formatCount, useLang } from '../../i18n';
import { color, font, white } from '../theme';
import type { AccountRecord, BackgroundScan, SyncStatus } from '../types';
import { ENGINE_RUNNING, type EngineState } from '../engine/engineState';
import { backgroundScanWidth, lastSyncLabel, maskPhone } from '../channels/format';
import { useState } from 'preact/hooks';

export interface SidebarFooterProps {
  status: SyncStatus;
  account: AccountRecord | null;
  lastSync: number | null;
  backgroundScan: BackgroundScan | null;
  /** The engine process as the shell reports it. */
  engine?: EngineState;
  onSignOut: () => void;
}

/** A button drawn as the footer's plain text links. */
const linkButton = { background: 'none', border: 0, padding: 0, margin: 0, font: 'inherit', cursor: 'pointer' };

function Row({ label, children }: { label: string; children: preact.ComponentChildren }) {
  return (
    <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8, lineHeight: '17px' }}>
      <span>{label}</span>
      <span style={{ minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{children}</span>
    </div>
  );
}

export function SidebarFooter({ status, account, lastSync, backgroundScan, engine: process = ENGINE_RUNNING, onSignOut }: SidebarFooterProps) {
  const { t, lang, setLang } = useLang();
  const [reveal, setReveal] = useState(false);
  const engine =
    process.state === 'failed'
      ? { text: t('sidebar.status.stopped'), color: color.badText }
      : process.state === 'restarting'
        ? { text: t('sidebar.status.restarting', { current: process.attempt, total: process.max }), color: color.warning }
        : status === 'offline'
      ? { text: t('sidebar.status.offline'), color: color.badText }
      : status === 'expired'
        ? { text: t('sidebar.status.expired'), color: color.warning }
        : { text: t('sidebar.status.connected'), color: color.good };
  const phone = account?.phone ? String(account.phone) : '';
  const langLink = (code: 'en' | 'ru') =>
    lang === code ? (
      <span style={{ color: white(1) }}>{code.toUpperCase()}</span>
    ) : (
      <button type="button" data-testid={`lang-${code}`} aria-label={code === 'en' ? 'EN English' : 'RU Русский'} style={{ ...linkButton, color: white(0.35) }} onClick={() => setLang(code)}>
        {code.toUpperCase()}
      </button>
    );
  const bgLine = backgroundScan
    ? `${t('sidebar.bgSync')} ${backgroundScan.handle} · ${formatCount(backgroundScan.total_so_far)}/${formatCount(backgroundScan.cap)}` +
      (backgroundScan.wait_seconds ? ` · ${t('sidebar.bgWait', { sec: backgroundScan.wait_seconds })}` : '')
    : '';
  return (
    <div data-testid="sidebar-footer" style={{ padding: '10px 14px 12px', borderTop: `1px solid ${white(0.06)}`, font: `10px ${font.mono}`, color: white(0.5) }}>
      <Row label={t('sidebar.engine')}>
        <span data-testid="engine-status" style={{ color: engine.color }}>{engine.text}</span>
      </Row>
      <Row label={t('sidebar.session')}>
        {phone ? (
          <span
            data-testid="session-phone"
            title={t('sidebar.hoverToReveal')}
            onMouseEnter={() => setReveal(true)}
            onMouseLeave={() => setReveal(false)}
            style={{ userSelect: reveal ? 'text' : 'none', color: white(0.7) }}
          >
            {reveal ? phone : maskPhone(phone)}
          </span>
        ) : (
          t('sidebar.notSet')
        )}
      </Row>
      <Row label={t('sidebar.lastSync')}>{lastSyncLabel(t, lastSync, Date.now())}</Row>
      <Row label={t('sidebar.language')}>
        {langLink('en')}
        <span style={{ color: white(0.25) }}> · </span>
        {langLink('ru')}
      </Row>
      <div style={{ textAlign: 'right', marginTop: 4 }}>
        <button
          type="button"
          data-testid="sign-out"
          onClick={onSignOut}
          style={{ ...linkButton, textDecoration: 'underline', color: account?.demo ? color.accent : white(0.45) }}
        >
          {account?.demo ? t('sidebar.logIn') : t('sidebar.signOut')}
        </button>
      </div>
      {backgroundScan && (
        <div data-testid="bg-sync" style={{ marginTop: 8, color: color.accent }}>
          <div title={bgLine} style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {bgLine}
          </div>
          <div style={{ height: 2, marginTop: 4, background: white(0.08), borderRadius: 1 }}>
            <div
              data-testid="bg-sync-bar"
              style={{
                height: 2,
                borderRadius: 1,
                background: color.accent,
                width: `${backgroundScanWidth(backgroundScan)}%`,
                transition: 'width 200ms ease',
              }}
            />
          </div>
        </div>
      )}
    </div>
  );
}
