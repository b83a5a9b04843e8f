// Left column of the channel view: filter, groups, channels and the status footer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { bg, color, font, tint, white } from '../theme';
import type { AccountRecord, BackgroundScan, ChannelRecord, SyncStatus, Topic } from '../types';
import { ENGINE_RUNNING, type EngineState } from '../engine/engineState';
import { filterChannels, knownTags, tagChannelCount } from '../channels/list';
import { ensureBaseStyles } from '../style/globalStyle';
import { ChannelRow } from './ChannelRow';
import { SidebarFooter } from './SidebarFooter';
import { StatusBadge } from './StatusBadge';
import { TagEditor } from './TagEditor';
import { topicsFor } from './topics';
import { GearIcon, SearchIcon } from './icons';
import { arrowKeysAmong, pressable } from '../focus';

/** The rows the arrow keys move between: tag groups, then channels. */
const ROW_SELECTOR = '[data-testid="group-row"],[data-testid="channel-row"]';

export interface SidebarProps {
  /** The channel list, in stored order. */
  channels: ChannelRecord[];
  /** Handle of the selected channel; null while a tag group is shown. */
  selectedHandle: string | null;
  /** Topic profiles by handle, main topic first. */
  topicProfiles?: Record<string, Topic[] | undefined> | null;
  /** The selected tag, or null. */
  selectedTag: string | null;
  /** Sync status shown by the badge and the engine line. */
  status: SyncStatus;
  /** The account record, for its phone and demo flag. */
  account: AccountRecord | null;
  /** Time of the last sync in ms, or null. */
  lastSync: number | null;
  /** The running background scan, or null. */
  backgroundScan: BackgroundScan | null;
  /** The engine process as the shell reports it; running when not given. */
  engine?: EngineState;
  /** Whether the last change to the list could not be stored. */
  listUnsaved?: boolean;
  /** Stores the list again after a failed write. */
  onRetrySave?: () => void;
  onSelectChannel: (handle: string) => void;
  onSelectTag: (tag: string) => void;
  /** Opens the add-channel dialog. */
  onAdd: () => void;
  /** Removes a channel the user has confirmed removing. */
  onRemove: (handle: string) => void;
  onUpdateChannel: (handle: string, changes: Partial<ChannelRecord>) => void;
  onOpenSettings: () => void;
  onSignOut: () => void;
}

const heading = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'space-between',
  padding: '0 16px',
  margin: '14px 0 6px',
  font: `9.5px ${font.mono}`,
  letterSpacing: 1,
  textTransform: 'uppercase' as const,
  color: white(0.4),
};

export function Sidebar({
  channels,
  selectedHandle,
  topicProfiles = null,
  selectedTag,
  status,
  account,
  lastSync,
  backgroundScan,
  engine = ENGINE_RUNNING,
  listUnsaved = false,
  onRetrySave,
  onSelectChannel,
  onSelectTag,
  onAdd,
  onRemove,
  onUpdateChannel,
  onOpenSettings,
  onSignOut,
}: SidebarProps) {
  ensureBaseStyles();
  const { t } = useLang();
  const [filter, setFilter] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const shown = filterChannels(channels, filter);
  const tags = useMemo(() => knownTags(channels), [channels]);
  const editingChannel = editing ? channels.find((c) => c.handle === editing) : undefined;
  const editingRow = useCallback(
    () => list.current?.querySelector<HTMLElement>(`[data-testid="channel-row"][data-handle="${CSS.escape(editing ?? '')}"]`) ?? null,
    [editing],
  );
  const closeEditor = useCallback(() => setEditing(null), []);
  useEffect(() => {
    if (editing && !editingChannel) setEditing(null);
  }, [editing, editingChannel]);
  const now = Date.now();

  const confirmRemove = (c: ChannelRecord) => {
    if (window.confirm(t('sidebar.removePrompt', { name: String(c.name ?? ''), handle: c.handle }))) onRemove(c.handle);
  };

  return (
    <nav
      aria-label="Channels"
      data-testid="sidebar"
      style={{
        width: 244,
        flex: '0 0 244px',
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        background: bg.panel,
        borderRight: `1px solid ${white(0.07)}`,
        boxSizing: 'border-box',
        font: `12px ${font.ui}`,
        color: white(0.85),
      }}
    >
      <div data-korvane-drag-region="true" style={{ height: 52, flex: '0 0 52px' }} />
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '0 14px 10px 16px' }}>
        <span style={{ flex: 1, font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase', color: white(0.4) }}>Korvane</span>
        <button
          type="button"
          title="Settings"
          aria-label="Settings"
          data-testid="open-settings"
          onClick={onOpenSettings}
          style={{ display: 'inline-flex', background: 'none', border: 0, padding: 2, color: white(0.5), cursor: 'pointer' }}
        >
          <GearIcon />
        </button>
        <StatusBadge status={engine.state === 'running' ? status : 'down'} />
      </div>
      <div style={{ position: 'relative', margin: '0 12px' }}>
        <span style={{ position: 'absolute', left: 8, top: 7, color: white(0.35), display: 'inline-flex' }}>
          <SearchIcon />
        </span>
        <input
          class="korvane-input"
          data-testid="channel-filter"
          aria-label={t('sidebar.filterPlaceholder')}
          value={filter}
          placeholder={t('sidebar.filterPlaceholder')}
          onInput={(e) => setFilter((e.currentTarget as HTMLInputElement).value)}
          style={{
            width: '100%',
            height: 26,
            boxSizing: 'border-box',
            padding: '0 8px 0 26px',
            background: white(0.04),
            border: `1px solid ${white(0.08)}`,
            borderRadius: 6,
            color: white(1),
            font: `12px ${font.ui}`,
          }}
        />
      </div>
      <div ref={list} class="korvane-scroll" onKeyDown={arrowKeysAmong(ROW_SELECTOR)} style={{ flex: 1, minHeight: 0, overflowY: 'auto', paddingBottom: 8 }}>
        {tags.length > 0 && (
          <div data-testid="groups">
            <div style={heading}>{t('sidebar.groupsCount', { n: tags.length })}</div>
            {tags.map((tag) => (
              <div
                key={tag}
                data-testid="group-row"
                role="link"
                aria-current={tag === selectedTag ? 'page' : undefined}
                {...pressable(() => onSelectTag(tag))}
                style={{
                  display: 'flex',
                  justifyContent: 'space-between',
                  padding: '4px 10px',
                  margin: '0 6px',
                  borderRadius: 5,
                  cursor: 'pointer',
                  font: `11px ${font.mono}`,
                  color: tag === selectedTag ? color.accent : white(0.7),
                  background: tag === selectedTag ? white(0.05) : 'transparent',
                }}
              >
                <span>#{tag}</span>
                <span style={{ color: tag === selectedTag ? color.accent : white(0.4) }}>{tagChannelCount(channels, tag)}</span>
              </div>
            ))}
          </div>
        )}
        <div style={heading}>
          <span data-testid="channels-heading">
            {filter === ''
              ? t('sidebar.channelsCount', { n: channels.length })
              : t('sidebar.channelsCountFiltered', { filtered: shown.length, total: channels.length })}
          </span>
          <button
            type="button"
            title={t('sidebar.addChannel')}
            data-testid="add-channel"
            onClick={onAdd}
            style={{
              width: 18,
              height: 18,
              padding: 0,
              borderRadius: 4,
              border: `1px solid ${white(0.12)}`,
              background: 'none',
              color: white(0.7),
              cursor: 'pointer',
              font: `13px/16px ${font.mono}`,
            }}
          >
            +
          </button>
        </div>
        {shown.map((c) => (
          <ChannelRow
            key={c.handle}
            channel={c}
            selected={c.handle === selectedHandle}
            topics={topicsFor(topicProfiles, c.handle)}
            now={now}
            onSelect={() => onSelectChannel(c.handle)}
            onEditTags={() => setEditing(c.handle)}
            onRemove={() => confirmRemove(c)}
          />
        ))}
      </div>
      {listUnsaved && (
        <div role="alert" data-testid="list-unsaved" style={{ margin: '6px 12px', padding: '8px 10px', borderRadius: 6, background: tint(color.bad, 0.1), border: `1px solid ${tint(color.bad, 0.3)}`, font: `11px ${font.ui}`, color: color.badText }}>
          {t('sidebar.unsaved')}{' '}
          {onRetrySave && (
            <span data-testid="list-unsaved-retry" role="button" {...pressable(onRetrySave)} style={{ cursor: 'pointer', textDecoration: 'underline', color: white(0.8) }}>
              {t('sidebar.unsavedRetry')}
            </span>
          )}
        </div>
      )}
      <SidebarFooter status={status} account={account} lastSync={lastSync} backgroundScan={backgroundScan} engine={engine} onSignOut={onSignOut} />
      {editing && editingChannel && (
        <TagEditor
          channel={editingChannel}
          known={tags}
          anchor={editingRow}
          onChange={(next) => onUpdateChannel(editingChannel.handle, { tags: next })}
          onClose={closeEditor}
        />
      )}
    </nav>
  );
}
