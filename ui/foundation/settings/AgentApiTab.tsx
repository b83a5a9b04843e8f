// Agent API: the engine's local HTTP server for AI agents on this machine.
import { useEffect, useState } from 'preact/hooks';
import { color, white } from '../theme';
import { configureArgs, curlCommand, filterPort, maskToken, mcpCommand, serverAddress, type LocalApiStatus } from './agentApi';
import type { SettingsBridge } from './bridge';
import { CopyButton } from './CopyButton';
import { Button, InfoCard, MonoBox, Note, SettingRow, TextField, type InfoRow } from '../controls';
import { useAlive } from '../useAlive';
import { AGENT_API_TEXT } from './texts';

export function AgentApiTab({ bridge }: { bridge?: SettingsBridge }) {
  const alive = useAlive();
  const [status, setStatus] = useState<LocalApiStatus | null>(null);
  const [port, setPort] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    bridge?.localApi.status<LocalApiStatus>().then(
      (value) => {
        if (!alive.current || !value || typeof value !== 'object') return;
        setStatus(value);
        if (value.configured_port) setPort(filterPort(String(value.configured_port)));
      },
      () => {},
    );
  }, [bridge]);

  const running = status?.running === true;
  const address = serverAddress(status);

  const configure = async (args: Record<string, unknown>) => {
    if (busy || !bridge) return;
    setBusy(true);
    try {
      const next = await bridge.localApi.configure<LocalApiStatus>(args);
      if (alive.current && next && typeof next === 'object') setStatus(next);
    } catch {
      // The previous state stays on screen.
    }
    if (alive.current) setBusy(false);
  };
  const newToken = () => {
    if (!busy && window.confirm(AGENT_API_TEXT.newTokenPrompt)) void configure({ regenerate_token: true });
  };

  const rows: InfoRow[] = [
    running
      ? { label: AGENT_API_TEXT.status, value: AGENT_API_TEXT.running, tone: color.good, testId: 'agent-status' }
      : { label: AGENT_API_TEXT.status, value: AGENT_API_TEXT.stopped, tone: white(0.6), testId: 'agent-status' },
    { label: AGENT_API_TEXT.address, value: running ? address : '—', mono: true, testId: 'agent-address' },
    { label: AGENT_API_TEXT.token, value: running ? maskToken(status?.token) : '—', mono: true, testId: 'agent-token' },
  ];
  if (status?.discovery_file) rows.push({ label: AGENT_API_TEXT.configFile, value: status.discovery_file, mono: true, testId: 'agent-config-file' });
  const command = mcpCommand(status);

  return (
    <div>
      <InfoCard rows={rows} />
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
        <Button size="small" kind={running ? 'red' : 'blue'} onClick={() => configure(configureArgs(running, port))} disabled={busy} testId="agent-toggle">
          {busy ? AGENT_API_TEXT.working : running ? AGENT_API_TEXT.stop : AGENT_API_TEXT.start}
        </Button>
        <TextField
          size="small"
          width={90}
          testId="agent-port"
          inputMode="numeric"
          placeholder="8787"
          value={port}
          filter={filterPort}
          onInput={setPort}
        />
        {running && (
          <>
            <CopyButton text={() => status?.token ?? ''} label={AGENT_API_TEXT.copyToken} copiedLabel={AGENT_API_TEXT.copied} testId="agent-copy-token" />
            <CopyButton
              text={() => curlCommand(address, status?.token ?? '')}
              label={AGENT_API_TEXT.copyCurl}
              copiedLabel={AGENT_API_TEXT.copied}
              testId="agent-copy-curl"
            />
            <Button kind="neutral" size="small" onClick={newToken} disabled={busy} testId="agent-new-token">
              {AGENT_API_TEXT.newToken}
            </Button>
          </>
        )}
      </div>
      <SettingRow label={AGENT_API_TEXT.connect} description={AGENT_API_TEXT.connectDescription} />
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 10 }}>
        <MonoBox tone="code" testId="agent-mcp-command">
          {command}
        </MonoBox>
        <CopyButton text={() => command} label={AGENT_API_TEXT.copy} copiedLabel="✓" testId="agent-copy-mcp" />
      </div>
      {running ? <Note testId="agent-note">{AGENT_API_TEXT.noteRunning}</Note> : <Note warning testId="agent-note">{AGENT_API_TEXT.noteStopped}</Note>}
    </div>
  );
}
