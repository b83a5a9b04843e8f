// Dialog that looks a channel up and adds it after the user saw its preview.
import { useEffect, useRef, useState } from 'preact/hooks';
import { stripHandle, useEngineClient } from '../engine';
import { bg, black, font, white } from '../theme';
import { Button, Caption, TextField } from '../controls';
import { useAlive } from '../useAlive';
import type { ChannelRecord } from '../types';
import { avatarColor } from '../channels/format';
import { ensureBaseStyles } from '../style/globalStyle';
import { dialogRecord, previewFrom, SAMPLE_HANDLE, type ChannelPreview } from './preview';
import { useFocusTrap } from '../focus';

export interface AddChannelDialogProps {
  /** Whether the dialog is shown; each opening starts from an empty "@" (or `initial`). */
  open: boolean;
  /** Closes the dialog. */
  onClose: () => void;
  /** Hands the new record to the list, which canonicalises and drops duplicates. */
  onAdd: (record: ChannelRecord) => void;
  /** The current list (the list operation itself drops duplicates). */
  channels?: ChannelRecord[];
  /** The handle the field starts with instead of an empty "@" (a source being added). */
  initial?: string;
}

function Tile({ name, value }: { name: string; value: string | number }) {
  return (
    <div style={{ flex: 1, padding: '8px 10px', borderRadius: 6, background: white(0.04), border: `1px solid ${white(0.06)}` }}>
      <Caption>{name}</Caption>
      <div style={{ marginTop: 4, font: `14px ${font.mono}`, color: white(0.9) }}>{String(value)}</div>
    </div>
  );
}

export function AddChannelDialog({ open, onClose, onAdd, initial }: AddChannelDialogProps) {
  if (!open) return null;
  return <OpenDialog onClose={onClose} onAdd={onAdd} initial={initial} />;
}

function OpenDialog({ onClose, onAdd, initial }: { onClose: () => void; onAdd: (record: ChannelRecord) => void; initial?: string }) {
  ensureBaseStyles();
  const client = useEngineClient();
  const [phase, setPhase] = useState<'input' | 'preview'>('input');
  const [text, setText] = useState(initial ? `@${stripHandle(initial)}` : '@');
  const [resolving, setResolving] = useState(false);
  const [preview, setPreview] = useState<ChannelPreview | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const alive = useAlive();
  const dialog = useRef<HTMLDivElement>(null);
  // First among the effects: it notes what had the focus before the field takes it.
  useFocusTrap(dialog, { initial: '[data-testid="add-channel-handle"]' });

  useEffect(() => {
    field.current?.focus();
  }, []);
  useEffect(() => {
    if (phase === 'input') field.current?.focus();
  }, [phase]);

  const resolve = async () => {
    if (resolving || text.length < 3) return;
    setResolving(true);
    let result: unknown;
    try {
      result = await client.previewChannel(text);
    } catch {
      result = undefined;
    }
    if (!alive.current) return;
    setPreview(previewFrom(result, text));
    setPhase('preview');
    setResolving(false);
  };

  const add = () => {
    if (!preview) return;
    onAdd(dialogRecord(text, preview));
    onClose();
  };

  const initials = stripHandle(text).slice(0, 2).toUpperCase();

  return (
    <div
      data-testid="add-channel-overlay"
      onClick={onClose}
      style={{ position: 'fixed', inset: 0, zIndex: 100, background: black(0.5), backdropFilter: 'blur(4px)' }}
    >
      <div
        ref={dialog}
        tabIndex={-1}
        data-testid="add-channel-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Add channel"
        onClick={(e) => e.stopPropagation()}
        style={{
          width: 460,
          margin: '80px auto 0',
          background: bg.dialog,
          borderRadius: 10,
          border: `1px solid ${white(0.08)}`,
          boxShadow: `0 24px 64px ${black(0.55)}`,
          animation: 'korvane-drop-in 200ms ease-out',
          font: `13px ${font.ui}`,
          color: white(0.9),
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', padding: '14px 18px', borderBottom: `1px solid ${white(0.06)}` }}>
          <span style={{ flex: 1, fontSize: 14, fontWeight: 600 }}>Add channel</span>
          <button type="button" title="Close" aria-label="Close" onClick={onClose} style={{ background: 'none', border: 0, color: white(0.5), cursor: 'pointer', fontSize: 18 }}>
            ×
          </button>
        </div>
        {phase === 'input' ? (
          <div style={{ padding: 18 }}>
            <Caption>Channel handle</Caption>
            <TextField
              size="medium"
              marginTop={8}
              inputRef={field}
              testId="add-channel-handle"
              aria-label="Channel handle"
              value={text}
              placeholder={SAMPLE_HANDLE}
              onInput={setText}
              onEnter={() => void resolve()}
            />
            <p style={{ margin: '12px 0 0', fontSize: 12, lineHeight: 1.5, color: white(0.5) }}>
              Public channels only. Private channels require an invite link and will be added in a future build. We'll fetch the last 100 posts via your active Telegram session.
            </p>
            <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 18 }}>
              <Button kind="ghost" size="medium" testId="add-channel-cancel" onClick={onClose}>
                Cancel
              </Button>
              <Button kind="lime" size="medium" testId="add-channel-continue" disabled={resolving} onClick={() => void resolve()}>
                {resolving ? 'Resolving…' : 'Continue'}
              </Button>
            </div>
          </div>
        ) : (
          <div style={{ padding: 18 }}>
            <div data-testid="add-channel-preview" style={{ display: 'flex', gap: 12, padding: 14, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.07)}` }}>
              <div
                style={{
                  flex: '0 0 44px',
                  height: 44,
                  borderRadius: 8,
                  background: avatarColor(220),
                  display: 'flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                  font: `600 15px ${font.mono}`,
                  color: white(1),
                }}
              >
                {initials}
              </div>
              <div style={{ minWidth: 0 }}>
                <div style={{ fontSize: 15, fontWeight: 600 }}>{preview?.name}</div>
                <div style={{ marginTop: 3, font: `11px ${font.mono}`, color: white(0.5) }}>
                  {text} · {(preview?.subs ?? 0).toLocaleString()} subscribers
                </div>
                <div style={{ marginTop: 8, fontSize: 12.5, lineHeight: 1.45, color: white(0.7) }}>{preview?.description}</div>
              </div>
            </div>
            <div style={{ display: 'flex', gap: 8, marginTop: 10 }}>
              <Tile name="POSTS" value={preview?.posts ?? '—'} />
              <Tile name="AVG VIEWS" value={preview?.avgViews ?? '—'} />
              <Tile name="ER" value={preview?.er ?? '—'} />
            </div>
            <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 18 }}>
              <span style={{ flex: 1, font: `10.5px ${font.mono}`, color: white(0.4) }}>≈ 8s to import last 100 posts</span>
              <Button kind="ghost" size="medium" onClick={() => setPhase('input')}>
                Back
              </Button>
              <Button kind="lime" size="medium" testId="add-channel-confirm" onClick={add}>
                Add channel
              </Button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
