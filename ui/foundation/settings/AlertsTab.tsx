// Alerts: keyword and regular-expression rules, for one channel or all, and
// the views factor. The engine keeps them and checks each refresh's new posts
// against them; a match becomes a desktop notification.
import { useEffect, useState } from 'preact/hooks';
import { color, font, white } from '../theme';
import type { ChannelRecord } from '../types';
import { newRule, readAlerts, readFactor, ruleProblem, type AlertRule, type AlertsAnswer } from './alertRules';
import type { SettingsBridge } from './bridge';
import { Button, MonoBox, Note, Select, SettingRow, Switch, TextField } from '../controls';
import { useAlive } from '../useAlive';
import { Heading } from './parts';

export interface AlertsTabProps {
  bridge?: SettingsBridge;
  /** The channel list, for the rules of one channel. */
  channels: ChannelRecord[];
}

const KINDS = [
  { value: 'keyword', label: 'Keyword' },
  { value: 'regex', label: 'Regular expression' },
] as const;

function RuleRow({ rule, channels, onChange, onRemove }: { rule: AlertRule; channels: ChannelRecord[]; onChange: (rule: AlertRule) => void; onRemove: () => void }) {
  const problem = rule.pattern ? ruleProblem(rule) : null;
  return (
    <div data-testid="alert-rule" style={{ padding: '8px 0', borderBottom: `1px solid ${white(0.06)}` }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <Select
          label="Channel"
          width={150}
          options={[{ value: '', label: 'All channels' }, ...channels.map((c) => ({ value: c.handle, label: c.handle }))]}
          value={rule.handle ?? ''}
          onChange={(handle) => onChange({ ...rule, handle: handle || null })}
        />
        <Select label="Kind" width={150} options={KINDS} value={rule.kind} onChange={(kind) => onChange({ ...rule, kind })} />
        <TextField
          size="small"
          width={190}
          aria-label="Pattern"
          placeholder={rule.kind === 'regex' ? '\\bETF\\b' : 'keyword'}
          value={rule.pattern}
          maxLength={200}
          onInput={(pattern) => onChange({ ...rule, pattern })}
        />
        <Switch on={rule.enabled} label="Enabled" onToggle={() => onChange({ ...rule, enabled: !rule.enabled })} />
        <button type="button" aria-label="Remove rule" onClick={onRemove} style={{ background: 'none', border: 'none', color: white(0.5), cursor: 'pointer', fontSize: 16 }}>
          ×
        </button>
      </div>
      {problem && <div data-testid="alert-rule-problem" style={{ marginTop: 4, font: `11px ${font.mono}`, color: color.badText }}>{problem}</div>}
    </div>
  );
}

export function AlertsTab({ bridge, channels }: AlertsTabProps) {
  const alive = useAlive();
  const [rules, setRules] = useState<AlertRule[] | null>(null);
  const [factor, setFactor] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [busy, setBusy] = useState(false);

  const show = (answer: AlertsAnswer) => {
    setRules(answer.rules);
    setFactor(answer.settings.views_factor === null ? '' : String(answer.settings.views_factor));
  };

  useEffect(() => {
    bridge?.alerts.list().then(
      (answer) => alive.current && show(readAlerts(answer)),
      (e) => alive.current && setError(String(e?.message ?? e)),
    );
  }, [bridge]);

  if (!bridge) return <Note>Alerts need Korvane's engine.</Note>;
  if (rules === null) {
    return error ? (
      <MonoBox tone="error" testId="alerts-error">
        {error}
      </MonoBox>
    ) : (
      <Note>Loading…</Note>
    );
  }

  const factorValue = readFactor(factor);
  const blocked = factorValue === undefined || rules.some((r) => ruleProblem(r) !== null);
  const edit = (next: AlertRule[]) => {
    setRules(next);
    setSaved(false);
  };
  const save = async () => {
    if (blocked || busy) return;
    setBusy(true);
    setError(null);
    try {
      const answer = readAlerts(await bridge.alerts.save(rules, { views_factor: factorValue ?? null }));
      if (!alive.current) return;
      show(answer);
      setSaved(true);
    } catch (e) {
      if (alive.current) setError(String((e as Error)?.message ?? e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  return (
    <div data-testid="alerts-tab">
      <Heading>Rules</Heading>
      <Note>A refresh that brings a new post matching an enabled rule shows a desktop notification; clicking it opens the post. Keywords match anywhere in the text, ignoring case. Nothing runs while Korvane is closed: the next refresh finds what came meanwhile.</Note>
      {rules.length === 0 && <div style={{ margin: '10px 0', color: white(0.5), fontSize: 12.5 }}>No rules yet.</div>}
      {rules.map((rule, i) => (
        <RuleRow
          key={rule.id}
          rule={rule}
          channels={channels}
          onChange={(changed) => edit(rules.map((r, j) => (j === i ? changed : r)))}
          onRemove={() => edit(rules.filter((_, j) => j !== i))}
        />
      ))}
      <div style={{ margin: '10px 0 18px' }}>
        <Button kind="neutral" size="small" testId="alerts-add" onClick={() => edit([...rules, newRule()])}>
          Add rule
        </Button>
      </div>
      <SettingRow label="Views alert" description="Notify when a post's views reach this many times the channel's usual 24 h curve (the post drawer's benchmark). Leave empty for none.">
        <TextField
          size="small"
          width={80}
          testId="alerts-factor"
          aria-label="Views factor"
          placeholder="off"
          value={factor}
          onInput={(text) => {
            setFactor(text);
            setSaved(false);
          }}
        />
      </SettingRow>
      {factorValue === undefined && <div data-testid="alerts-factor-problem" style={{ font: `11px ${font.mono}`, color: color.badText }}>a number above 1, or empty</div>}
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 16 }}>
        <Button kind="limeSolid" size="small" testId="alerts-save" disabled={blocked || busy} onClick={() => void save()}>
          Save alerts
        </Button>
        {saved && <span data-testid="alerts-saved" style={{ fontSize: 12, color: white(0.6) }}>Saved.</span>}
      </div>
      {error && (
        <MonoBox tone="error" testId="alerts-error">
          {error}
        </MonoBox>
      )}
    </div>
  );
}
