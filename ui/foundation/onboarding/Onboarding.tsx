// The screen of a signed-in user without channels: adds the first one in one step.
import { useRef, useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { useEngineClient } from '../engine';
import { bg, color, font, tint, white } from '../theme';
import { Button, TextField } from '../controls';
import { useAlive } from '../useAlive';
import type { AccountRecord, ChannelRecord } from '../types';
import { ensureBaseStyles } from '../style/globalStyle';
import { onboardingRecord, SAMPLE_HANDLE } from '../addChannel/preview';
import { useFocusOnMount } from '../focus';

export interface OnboardingProps {
  /** Hands the new record to the channel list. */
  onAdd: (record: ChannelRecord) => void;
  /** The account record, for the phone shown as the session. */
  account: AccountRecord | null;
}

function Bars() {
  const bars = [
    { x: 6, h: 26, a: 0.25 },
    { x: 36, h: 40, a: 0.4 },
    { x: 66, h: 56, a: 0.6 },
  ];
  return (
    <svg width="120" height="80" viewBox="0 0 120 80" aria-hidden="true">
      {bars.map((b) => (
        <rect key={b.x} x={b.x} y={80 - b.h} width="22" height={b.h} rx="3" fill={tint(color.accent, b.a)} />
      ))}
      <rect x="96.5" y="6.5" width="21" height="73" rx="3" fill={tint(color.accent, 0.06)} stroke={color.accent} stroke-dasharray="4 3" />
    </svg>
  );
}

const CARDS = [
  ['empty.cardImportTitle', 'empty.cardImportDesc', 'empty.cardImportAction'],
  ['empty.cardSampleTitle', 'empty.cardSampleDesc', 'empty.cardSampleAction'],
  ['empty.cardBulkTitle', 'empty.cardBulkDesc', 'empty.cardBulkAction'],
] as const;

export function Onboarding({ onAdd, account }: OnboardingProps) {
  ensureBaseStyles();
  const { t } = useLang();
  const client = useEngineClient();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const alive = useAlive();
  const field = useRef<HTMLInputElement>(null);
  useFocusOnMount(field);

  const add = async () => {
    if (busy || text.length < 3) return;
    const typed = text;
    setBusy(true);
    let result: unknown;
    try {
      result = await client.previewChannel(typed);
    } catch {
      result = undefined;
    }
    const record = onboardingRecord(result, typed);
    if (alive.current) setBusy(false);
    onAdd(record);
  };

  return (
    <div data-testid="onboarding" style={{ position: 'fixed', inset: 0, display: 'flex', background: bg.window, color: white(0.9), font: `13px ${font.ui}` }}>
      <div data-korvane-drag-region="true" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 52 }} />
      <aside style={{ width: 244, flex: '0 0 244px', display: 'flex', flexDirection: 'column', background: bg.panel, borderRight: `1px solid ${white(0.07)}`, padding: '64px 16px 14px', boxSizing: 'border-box' }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase' }}>
          <span style={{ color: white(0.4) }}>Korvane</span>
          <span style={{ color: color.accent }}>● LIVE</span>
        </div>
        <div style={{ marginTop: 40, padding: '18px 14px', border: `1px dashed ${white(0.14)}`, borderRadius: 8, textAlign: 'center' }}>
          <div style={{ fontSize: 12.5, color: white(0.75) }}>{t('empty.noChannels')}</div>
          <div style={{ marginTop: 6, fontSize: 11.5, lineHeight: 1.45, color: white(0.45) }}>{t('empty.noChannelsHint')}</div>
        </div>
        <div style={{ marginTop: 'auto', display: 'flex', justifyContent: 'space-between', font: `10px ${font.mono}`, color: white(0.5) }}>
          <span>{t('sidebar.session')}</span>
          <span style={{ color: white(0.7) }}>{account?.phone || 'demo'}</span>
        </div>
      </aside>
      <main style={{ flex: 1, display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24, overflow: 'auto' }}>
        <div style={{ maxWidth: 540, width: '100%', textAlign: 'center' }}>
          <Bars />
          <h1 style={{ margin: '22px 0 10px', fontSize: 24, fontWeight: 600, color: white(1) }}>{t('empty.heroTitle')}</h1>
          <p style={{ margin: 0, fontSize: 13.5, lineHeight: 1.55, color: white(0.6) }}>
            {t('empty.heroBlurbBefore')}
            <span style={{ color: color.accent, fontFamily: font.mono }}>@handle</span>
            {t('empty.heroBlurbAfter')}
          </p>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void add();
            }}
            style={{ display: 'flex', justifyContent: 'center', gap: 8, marginTop: 24 }}
          >
            <TextField
              size="medium"
              width={280}
              fontSize={13}
              inputRef={field}
              testId="onboarding-handle"
              aria-label={t('empty.heroTitle')}
              value={text}
              placeholder={SAMPLE_HANDLE}
              onInput={setText}
            />
            <Button kind="lime" strong type="submit" testId="onboarding-add" disabled={busy}>
              {busy ? t('empty.addingBtn') : t('empty.addBtn')}
            </Button>
          </form>
          <div style={{ display: 'flex', gap: 10, marginTop: 36, textAlign: 'left' }}>
            {CARDS.map(([title, desc, action]) => (
              <div key={title} style={{ flex: 1, padding: 14, borderRadius: 8, background: bg.panel, border: `1px solid ${white(0.07)}`, cursor: 'pointer' }}>
                <div style={{ fontSize: 12.5, fontWeight: 600, color: white(0.88) }}>{t(title)}</div>
                <div style={{ marginTop: 6, fontSize: 11.5, lineHeight: 1.45, color: white(0.5) }}>{t(desc)}</div>
                <div style={{ marginTop: 10, font: `11px ${font.mono}`, color: color.accent }}>{t(action)} →</div>
              </div>
            ))}
          </div>
        </div>
      </main>
    </div>
  );
}
