// The Settings dialog: a modal with the tab list at the left and the chosen
// tab at the right. It stays mounted while its owner lives, so it reopens on
// the last tab; the tabs themselves are mounted only while shown.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ensureBaseStyles } from '../style/globalStyle';
import { useFocusTrap } from '../focus';
import { useLiveEffect } from '../useAlive';
import { bg, black, border, closeButton, font, white } from '../theme';
import type { AccountRecord, ChannelRecord } from '../types';
import { AboutTab } from './AboutTab';
import { AccountTab } from './AccountTab';
import { AgentApiTab } from './AgentApiTab';
import { AiTab } from './AiTab';
import { AlertsTab } from './AlertsTab';
import { AppearanceTab } from './AppearanceTab';
import type { SettingsBridge } from './bridge';
import { DataTab } from './DataTab';
import { ShortcutsTab } from './ShortcutsTab';
import { SyncTab } from './SyncTab';
import { TABS, visibleTabs, type SettingsTab } from './tabs';
import { FRAME_TEXT } from './texts';
import { nextUnlockBuffer, SYNC_UNLOCK_CODE, SYNC_UNLOCKED_KEY } from './unlock';

export interface SettingsDialogProps {
  /** Whether the dialog is shown. */
  open: boolean;
  /** Closes the dialog (Esc, "×", a click outside the panel). */
  onClose: () => void;
  /** The signed-in account record, or null. */
  account: AccountRecord | null;
  /** Signs out; leads to the login screen. */
  onSignOut: () => void;
  /** The channel list. */
  channels: ChannelRecord[];
  /** The native API; absent outside the shell, where every tab shows its empty state. */
  bridge?: SettingsBridge;
  /** The media folder as the shell reported it ('' when unknown). */
  mediaDir?: string;
  /** Lets go of a channel's post cache held in memory before "Clear cached data" deletes the stored one. */
  forgetCache?: (handle: string) => void;
}

export function SettingsDialog({ open, onClose, account, onSignOut, channels, bridge, mediaDir = '', forgetCache }: SettingsDialogProps) {
  const [tab, setTab] = useState<SettingsTab>('account');
  const [unlocked, setUnlocked] = useState(false);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  // Each opening asks whether the Sync tab was unlocked before.
  useLiveEffect(
    (live) => {
      if (!open || !bridge) return;
      bridge.store.get(SYNC_UNLOCKED_KEY).then(
        (value) => {
          if (live() && value === true) setUnlocked(true);
        },
        () => {},
      );
    },
    [open, bridge],
  );

  // Every key press in the window counts while the dialog is open, typed into a field or not.
  useEffect(() => {
    if (!open) return;
    let buffer = '';
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      if (e.key === 'Escape') {
        latestClose.current();
        return;
      }
      const next = nextUnlockBuffer(buffer, e);
      // Only a typed character can complete the code; keys such as Shift or
      // Backspace after it must not select the Sync tab again.
      if (next === buffer) return;
      buffer = next;
      if (buffer !== SYNC_UNLOCK_CODE) return;
      buffer = '';
      setUnlocked(true);
      setTab('sync');
      bridge?.store.set(SYNC_UNLOCKED_KEY, true).catch(() => {});
    };
    // Capture: a field that keeps its keys to itself still counts.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, bridge]);

  if (!open) return null;
  return (
    <Frame tab={tab} tabs={visibleTabs(unlocked)} onTab={setTab} onClose={onClose}>
      {tab === 'account' && <AccountTab account={account} onSignOut={onSignOut} />}
      {tab === 'sync' && <SyncTab bridge={bridge} />}
      {tab === 'appearance' && <AppearanceTab />}
      {tab === 'ai' && <AiTab bridge={bridge} mediaDir={mediaDir} />}
      {tab === 'agentApi' && <AgentApiTab bridge={bridge} />}
      {tab === 'alerts' && <AlertsTab bridge={bridge} channels={channels} />}
      {tab === 'shortcuts' && <ShortcutsTab />}
      {tab === 'data' && <DataTab bridge={bridge} channels={channels} mediaDir={mediaDir} forgetCache={forgetCache} />}
      {tab === 'about' && <AboutTab bridge={bridge} />}
    </Frame>
  );
}

interface FrameProps {
  tab: SettingsTab;
  tabs: SettingsTab[];
  onTab: (tab: SettingsTab) => void;
  onClose: () => void;
  children?: ComponentChildren;
}

function Frame({ tab, tabs, onTab, onClose, children }: FrameProps) {
  ensureBaseStyles();
  const shown = TABS.find((entry) => entry.id === tab) ?? TABS[0];
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, { initial: `[data-testid="settings-tab-${tab}"]` });
  return (
    <div
      data-testid="settings-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 300,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: black(0.5),
        backdropFilter: 'blur(4px)',
      }}
    >
      <div
        ref={dialog}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={FRAME_TEXT.preferences}
        data-testid="settings"
        style={{
          position: 'relative',
          display: 'flex',
          width: 820,
          height: 620,
          maxWidth: 'calc(100vw - 32px)',
          maxHeight: 'calc(100vh - 32px)',
          overflow: 'hidden',
          background: bg.window,
          border,
          borderRadius: 10,
          font: `13px ${font.ui}`,
          color: white(0.88),
          animation: 'korvane-drop-in 160ms ease-out',
        }}
      >
        <nav aria-label={FRAME_TEXT.preferences} style={{ flex: '0 0 220px', boxSizing: 'border-box', padding: '18px 10px', background: bg.panel, borderRight: `1px solid ${white(0.07)}` }}>
          <div style={{ padding: '0 10px 12px', font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase', color: white(0.4) }}>
            {FRAME_TEXT.preferences}
          </div>
          {tabs.map((id) => {
            const active = id === tab;
            const entry = TABS.find((e) => e.id === id)!;
            return (
              <button
                key={id}
                type="button"
                data-testid={`settings-tab-${id}`}
                aria-current={active ? 'page' : undefined}
                onClick={() => onTab(id)}
                style={{
                  display: 'block',
                  width: '100%',
                  marginBottom: 2,
                  padding: '7px 10px',
                  borderRadius: 6,
                  border: 'none',
                  textAlign: 'left',
                  font: `13px ${font.ui}`,
                  cursor: 'pointer',
                  background: active ? white(0.07) : 'none',
                  color: active ? white(1) : white(0.65),
                }}
              >
                {entry.title}
              </button>
            );
          })}
        </nav>
        <div class="korvane-scroll" style={{ flex: 1, minWidth: 0, overflowY: 'auto', padding: '22px 28px 28px' }}>
          <div data-testid="settings-title" style={{ paddingRight: 28, fontSize: 18, fontWeight: 600, color: white(1) }}>
            {shown.title}
          </div>
          <div style={{ margin: '4px 0 18px', paddingRight: 28, fontSize: 12.5, lineHeight: 1.45, color: white(0.55) }}>{shown.description}</div>
          <div data-testid={`settings-panel-${tab}`}>{children}</div>
        </div>
        <button
          type="button"
          aria-label={FRAME_TEXT.close}
          data-testid="settings-close"
          onClick={onClose}
          style={{ ...closeButton, position: 'absolute', top: 12, right: 12, fontSize: 18, lineHeight: 1 }}
        >
          ×
        </button>
      </div>
    </div>
  );
}
