// Popover that edits one channel's tags; stays open while tags are added or removed.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { bg, black, color, font, tint, white } from '../theme';
import type { ChannelRecord } from '../types';
import { normaliseTags } from '../channels/list';
import { tagKeyAction, tagSuggestions, withoutTag, withTag } from './tagEditor';
import { TextField } from '../controls';
import { useEscape } from '../useEscape';
import { useFocusTrap } from '../focus';

export interface TagEditorProps {
  /** The channel whose tags are edited. */
  channel: ChannelRecord;
  /** Every tag in use, in display order. */
  known: string[];
  /** The channel's row: the popover sits 4 px below it and 8 px right of its left edge. */
  anchor: () => HTMLElement | null;
  /** Writes the channel's new tag list. */
  onChange: (tags: string[]) => void;
  /** Closes the editor. */
  onClose: () => void;
}

const chip = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: 4,
  padding: '2px 6px',
  borderRadius: 4,
  background: tint(color.accent, 0.12),
  color: color.accentLight,
  font: `10.5px ${font.mono}`,
};

export function TagEditor({ channel, known, anchor, onChange, onClose }: TagEditorProps) {
  const [field, setField] = useState('');
  const [highlight, setHighlight] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const tags = normaliseTags(channel.tags);
  const suggestions = tagSuggestions(known, channel.tags, field);
  const shown = highlight < suggestions.length ? highlight : 0;
  if (shown !== highlight) setHighlight(shown);
  const [place, setPlace] = useState({ left: 0, top: 0 });
  // The row's tag button hides once the focus leaves the row: the row takes it back.
  useFocusTrap(root, { initial: 'input', fallback: anchor });

  // The row moves when groups appear or the list scrolls; the popover follows it.
  useLayoutEffect(() => {
    const follow = () => {
      const row = anchor();
      if (!row) return;
      const r = row.getBoundingClientRect();
      setPlace((p) => (p.left === r.left + 8 && p.top === r.bottom + 4 ? p : { left: r.left + 8, top: r.bottom + 4 }));
    };
    follow();
    window.addEventListener('scroll', follow, true);
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, true);
      window.removeEventListener('resize', follow);
    };
  });

  useEffect(() => {
    input.current?.focus();
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [onClose]);
  // Esc closes the editor wherever the focus is, not only in its field.
  useEscape(onClose);

  const add = (text: string) => {
    const next = withTag(channel.tags, text);
    if (next) onChange(next);
    setField('');
    setHighlight(0);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const action = tagKeyAction(e.key, field, suggestions, shown);
    if (action.kind === 'none') return;
    e.preventDefault();
    e.stopPropagation();
    if (action.kind === 'add') add(action.text);
    else if (action.kind === 'highlight') setHighlight(action.index);
    else onClose();
  };

  return (
    <div
      ref={root}
      data-testid="tag-editor"
      role="dialog"
      aria-label={`Tags · ${channel.handle}`}
      style={{
        position: 'fixed',
        top: place.top,
        left: place.left,
        width: 240,
        zIndex: 50,
        background: bg.popover,
        border: `1px solid ${white(0.12)}`,
        borderRadius: 8,
        boxShadow: `0 12px 32px ${black(0.5)}`,
        padding: 10,
        font: `12px ${font.ui}`,
        color: white(0.88),
      }}
    >
      <div style={{ font: `10px ${font.mono}`, color: white(0.5), marginBottom: 8 }}>Tags · {channel.handle}</div>
      {tags.length > 0 && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginBottom: 8 }}>
          {tags.map((tag) => (
            <span key={tag} style={chip}>
              #{tag}
              <button
                type="button"
                title={`Remove #${tag}`}
                aria-label={`Remove #${tag}`}
                onClick={() => onChange(withoutTag(channel.tags, tag))}
                style={{ background: 'none', border: 0, padding: 0, color: 'inherit', cursor: 'pointer', font: 'inherit' }}
              >
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      <TextField
        size="compact"
        inputRef={input}
        value={field}
        placeholder="Add tag…"
        aria-label="Add tag"
        onInput={setField}
        onKeyDown={onKeyDown}
      />
      {suggestions.length > 0 && (
        <div role="listbox" style={{ marginTop: 6 }}>
          {suggestions.map((s, i) => (
            <div
              key={s}
              role="option"
              aria-selected={i === shown}
              onMouseEnter={() => setHighlight(i)}
              onMouseDown={(e) => {
                e.preventDefault();
                add(s);
              }}
              style={{
                padding: '4px 6px',
                borderRadius: 4,
                cursor: 'pointer',
                font: `11px ${font.mono}`,
                background: i === shown ? tint(color.accent, 0.14) : 'transparent',
                color: i === shown ? color.accentLight : white(0.7),
              }}
            >
              #{s}
            </div>
          ))}
        </div>
      )}
      <div style={{ marginTop: 8, font: `9.5px ${font.mono}`, color: white(0.35) }}>
        ↵ or , to add{suggestions.length > 0 ? ' · ↑↓ Tab to pick' : ''} · Esc to close
      </div>
    </div>
  );
}
