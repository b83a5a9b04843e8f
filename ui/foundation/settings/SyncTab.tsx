// Sync: the engine's cloud sync client (shown once unlocked).
import { useEffect, useRef, useState } from 'preact/hooks';
import { color, font, white } from '../theme';
import { failureText } from './aiOutcome';
import type { SettingsBridge } from './bridge';
import { Button, MaskedField, MonoBox, SettingRow, Switch, TextField } from '../controls';
import { useAlive } from '../useAlive';
import { Heading } from './parts';
import { DEFAULT_SYNC_URL, isRecord, pushEntries, pushEntryDetail, pushEntryHandle, syncFields, timeOfDay, type PushEntry, type SyncConfig } from './syncView';
import { SYNC_TEXT } from './texts';

export function SyncTab({ bridge }: { bridge?: SettingsBridge }) {
  const alive = useAlive();
  const [config, setConfig] = useState<SyncConfig | null>(null);
  const [serverUrl, setServerUrl] = useState(DEFAULT_SYNC_URL);
  const [nodeToken, setNodeToken] = useState('');
  const [saved, setSaved] = useState(false);
  const [pushing, setPushing] = useState(false);
  const [error, setError] = useState('');
  const [lastResult, setLastResult] = useState<PushEntry[] | null>(null);

  const readStatus = () => {
    bridge?.sync.status<SyncConfig>().then(
      (value) => {
        if (alive.current && isRecord(value)) setConfig(value);
      },
      () => {},
    );
  };
  useEffect(readStatus, [bridge]);

  /**
   * A configuration that arrives leaves alone the field being typed into and
   * any field typed into since it was last left: the answer to an earlier
   * save must not replace text the user has typed after it.
   */
  const editing = useRef<'serverUrl' | 'nodeToken' | null>(null);
  const typed = useRef({ serverUrl: false, nodeToken: false });
  useEffect(() => {
    const fields = syncFields(config);
    if (editing.current !== 'serverUrl' && !typed.current.serverUrl) setServerUrl(fields.serverUrl);
    if (editing.current !== 'nodeToken' && !typed.current.nodeToken) setNodeToken(fields.nodeToken);
  }, [config]);
  const type = (field: 'serverUrl' | 'nodeToken', text: string) => {
    typed.current[field] = true;
    (field === 'serverUrl' ? setServerUrl : setNodeToken)(text);
  };
  const leave = (field: 'serverUrl' | 'nodeToken', text: string) => {
    editing.current = null;
    typed.current[field] = false;
    setField({ [field]: text.trim() });
  };

  /** Runs one configuration request; its non-empty answer becomes the configuration. */
  const request = async (send: () => Promise<unknown>, onDone?: () => void) => {
    setError('');
    try {
      const result = await send();
      if (!alive.current) return;
      if (isRecord(result)) setConfig(result as SyncConfig);
      onDone?.();
    } catch (e) {
      if (alive.current) setError(failureText(e));
    }
  };
  /** The last configuration change sent; a push waits for it, so it goes to the address just typed. */
  const saving = useRef<Promise<void>>(Promise.resolve());
  const setField = (field: Partial<SyncConfig>) => {
    if (bridge) saving.current = request(() => bridge.sync.setConfig(field), () => setSaved(true));
  };

  const syncNow = async () => {
    if (!bridge || pushing) return;
    setPushing(true);
    // Leaving a field to press this button sends its text first (blur comes before click).
    await saving.current;
    setError('');
    try {
      const result = await bridge.sync.pushAll();
      if (!alive.current) return;
      setLastResult(pushEntries(result));
      readStatus();
    } catch (e) {
      if (alive.current) setError(failureText(e));
    }
    if (alive.current) setPushing(false);
  };

  const fields = syncFields(config);
  const draining = config?.draining === true;
  const lastSync = timeOfDay(config?.lastSyncAt);

  return (
    <div>
      <SettingRow label={SYNC_TEXT.cloudSync} description={SYNC_TEXT.cloudSyncDescription}>
        <Switch on={fields.enabled} label={SYNC_TEXT.cloudSync} testId="sync-enabled" onToggle={() => setField({ enabled: !fields.enabled })} />
      </SettingRow>
      <SettingRow label={SYNC_TEXT.drain} description={SYNC_TEXT.drainDescription}>
        <Switch
          on={draining}
          label={SYNC_TEXT.drain}
          testId="sync-drain"
          onToggle={() => bridge && void request(() => (draining ? bridge.sync.stopDrain() : bridge.sync.startDrain()))}
        />
      </SettingRow>
      <SettingRow label={SYNC_TEXT.serverUrl} description={SYNC_TEXT.serverUrlDescription + DEFAULT_SYNC_URL}>
        <TextField
          size="small"
          testId="sync-server-url"
          placeholder={DEFAULT_SYNC_URL}
          value={serverUrl}
          onInput={(text) => type('serverUrl', text)}
          onFocus={() => (editing.current = 'serverUrl')}
          onBlur={(e) => leave('serverUrl', e.currentTarget.value)}
        />
      </SettingRow>
      <SettingRow label={SYNC_TEXT.nodeToken} description={SYNC_TEXT.nodeTokenDescription}>
        <MaskedField
          size="small"
          testId="sync-node-token"
          placeholder={SYNC_TEXT.nodeTokenPlaceholder}
          value={nodeToken}
          onInput={(text) => type('nodeToken', text)}
          onFocus={() => (editing.current = 'nodeToken')}
          onBlur={(e) => leave('nodeToken', e.currentTarget.value)}
        />
      </SettingRow>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 16, flexWrap: 'wrap' }}>
        <Button kind="limeSolid" size="small" onClick={syncNow} disabled={pushing || !nodeToken.trim()} testId="sync-now">
          {pushing ? SYNC_TEXT.syncing : SYNC_TEXT.syncNow}
        </Button>
        {saved && (
          <span data-testid="sync-saved" style={{ font: `11px ${font.mono}`, color: color.good }}>
            {SYNC_TEXT.saved}
          </span>
        )}
        {lastSync && (
          <span data-testid="sync-last" style={{ font: `11px ${font.mono}`, color: white(0.5) }}>
            {SYNC_TEXT.lastSync + lastSync}
          </span>
        )}
      </div>
      {error && (
        <MonoBox tone="error" testId="sync-error">
          {error}
        </MonoBox>
      )}
      {lastResult && (
        <div data-testid="sync-result">
          <Heading>{SYNC_TEXT.lastResult}</Heading>
          {lastResult.length === 0 ? (
            <div style={{ fontSize: 12, color: white(0.55) }}>{SYNC_TEXT.noResults}</div>
          ) : (
            lastResult.map((entry, i) => (
              <div key={i} data-testid="sync-result-line" style={{ font: `11.5px ${font.mono}`, lineHeight: 1.7, color: white(0.75), overflowWrap: 'anywhere' }}>
                <span style={{ color: entry.ok ? color.good : color.badText }}>{entry.ok ? '✓' : '✕'}</span> {pushEntryHandle(entry)}{' '}
                {pushEntryDetail(entry)}
              </div>
            ))
          )}
        </div>
      )}
    </div>
  );
}
