// AI: the engine's AI provider key, used by semantic search and the content atlas.
import { useEffect, useState } from 'preact/hooks';
import { color, font, white } from '../theme';
import { DEFAULT_EMBED_MODEL, outcomeLine, outcomeOfFailure, outcomeOfResult, type AiSettings, type VerifyOutcome } from './aiOutcome';
import type { SettingsBridge } from './bridge';
import { Button, InfoCard, MaskedField, Note, SettingRow, type InfoRow } from '../controls';
import { useAlive } from '../useAlive';
import { appDirOf } from './paths';
import { AI_TEXT } from './texts';

const PROVIDER = 'OpenRouter';
/** Where the provider hands out keys. */
const KEY_PAGE = 'https://openrouter.ai/keys';
/** How the provider's keys begin. */
const KEY_PREFIX = 'sk-or-v1-';
/** The engine's file for the key, in the application data directory. */
const KEY_FILE = 'config.json';

export interface AiTabProps {
  bridge?: SettingsBridge;
  /** The media folder; the key file sits beside it. */
  mediaDir: string;
}

export function AiTab({ bridge, mediaDir }: AiTabProps) {
  const alive = useAlive();
  const [settings, setSettings] = useState<AiSettings | null>(null);
  const [key, setKey] = useState('');
  /** The request outstanding, if any: the tab's buttons wait for it. */
  const [busy, setBusy] = useState<'verify' | 'remove' | null>(null);
  const [outcome, setOutcome] = useState<VerifyOutcome | null>(null);

  const reload = () => {
    bridge?.ai.get<AiSettings>().then(
      (value) => {
        if (alive.current) setSettings(value && typeof value === 'object' ? value : null);
      },
      () => {},
    );
  };
  useEffect(reload, [bridge]);

  const trimmed = key.trim();
  const verify = async () => {
    if (busy || !trimmed || !bridge) return;
    setBusy('verify');
    let next: VerifyOutcome;
    try {
      next = outcomeOfResult(await bridge.ai.verify(trimmed));
    } catch (error) {
      next = outcomeOfFailure(error);
    }
    if (!alive.current) return;
    setOutcome(next);
    setBusy(null);
    if (next.ok) {
      setKey('');
      reload();
    }
  };

  const remove = async () => {
    if (busy || !bridge || !window.confirm(AI_TEXT.removePrompt)) return;
    setBusy('remove');
    try {
      await bridge.ai.clear();
      if (!alive.current) return;
      setKey('');
      setOutcome(null);
      reload();
    } catch {
      // The previous state stays on screen.
    }
    if (alive.current) setBusy(null);
  };

  const verified = settings?.verified === true;
  const rows: InfoRow[] = [
    { label: AI_TEXT.provider, value: PROVIDER },
    { label: AI_TEXT.embedModel, value: settings?.embedModel || DEFAULT_EMBED_MODEL, mono: true },
    verified
      ? { label: AI_TEXT.status, value: AI_TEXT.verified, tone: color.good, testId: 'ai-status' }
      : settings?.hasKey
        ? { label: AI_TEXT.status, value: AI_TEXT.unverified, tone: color.warning, testId: 'ai-status' }
        : { label: AI_TEXT.status, value: AI_TEXT.noKey, tone: white(0.6), testId: 'ai-status' },
  ];
  if (settings?.keyHint) rows.push({ label: AI_TEXT.key, value: settings.keyHint, mono: true, testId: 'ai-key-hint' });
  const appDir = appDirOf(mediaDir);
  const keyFile = appDir ? `${appDir}/${KEY_FILE}` : KEY_FILE;

  return (
    <div>
      <InfoCard rows={rows} />
      <SettingRow
        label={AI_TEXT.keyLabel}
        description={
          <>
            {AI_TEXT.keyPageBefore}
            <span style={{ fontFamily: font.mono, color: white(0.7) }}>{KEY_PAGE}</span>
            {AI_TEXT.storedBefore}
            <span style={{ fontFamily: font.mono }}>{keyFile}</span>
            {AI_TEXT.storedAfter}
          </>
        }
      />
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 12, flexWrap: 'wrap' }}>
        <MaskedField size="small" testId="ai-key" placeholder={`${KEY_PREFIX}…`} value={key} onInput={setKey} onEnter={() => void verify()} />
        <Button kind="blue" size="small" onClick={verify} disabled={busy !== null || !trimmed} testId="ai-verify">
          {busy === 'verify' ? AI_TEXT.verifying : AI_TEXT.verify}
        </Button>
        {settings?.hasKey && (
          <Button kind="red" size="small" onClick={remove} disabled={busy !== null} testId="ai-remove">
            {AI_TEXT.remove}
          </Button>
        )}
      </div>
      {outcome && (
        <div data-testid="ai-outcome" style={{ marginTop: 10, font: `11.5px ${font.mono}`, color: outcome.ok ? color.good : color.badText, overflowWrap: 'anywhere' }}>
          {outcomeLine(outcome)}
        </div>
      )}
      {verified ? <Note testId="ai-note">{AI_TEXT.noteVerified}</Note> : <Note warning testId="ai-note">{AI_TEXT.noteUnverified}</Note>}
    </div>
  );
}
