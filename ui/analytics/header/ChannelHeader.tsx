// The dashboard's top bar: channel identity, range selector and actions.
import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { useFocusOnMount } from '../../foundation/focus';
import type { ChannelRecord } from '../../foundation/types';
import { bg, font, roomBelowCut, white } from '../../foundation/theme';
import { formatCount, t, useLang } from '../../i18n';
import { Button, Segmented } from '../../foundation/controls';
import { RANGES } from '../data/ranges';
import type { Range } from '../data/types';
import { ChannelAvatar } from '../shared/ChannelAvatar';
import { ACCENTS, REFRESH_TEXT, refreshLook } from './refreshLook';
import { useModifierHeld } from './useModifierHeld';

export interface ChannelHeaderProps {
  /** The channel, its `subs` already the view's subscriber count. */
  channel: Pick<ChannelRecord, 'handle' | 'name' | 'subs'>;
  /** The dashboard's range. */
  range: Range;
  /** Whether a scan or refresh is running. */
  syncing: boolean;
  /** Sets the dashboard's range. */
  onRangeChange: (range: Range) => void;
  /** Runs a refresh with the click, so Meta or Shift makes it a full re-scan. */
  onRefresh: (event: MouseEvent) => void;
  /** Runs the CSV export. */
  onExport: () => void;
  /** Opens the ad assistant; no Ads button without it. */
  onOpenAds?: () => void;
  /** Opens the content atlas; no Atlas button without it. */
  onOpenAtlas?: () => void;
  /** Opens the sources and citations view; no Sources button without it. */
  onOpenSources?: () => void;
}

type Accent = keyof typeof ACCENTS;

const RANGE_SEGMENTS = RANGES.map((r) => ({ value: r, label: r }));

function HeaderButton({ accent, title, onClick, disabled = false, children, name, hover }: {
  accent: Accent; title: string; onClick: (e: MouseEvent) => void; disabled?: boolean; children: ComponentChildren; name: string;
  hover?: (over: boolean) => void;
}) {
  return (
    <Button kind={ACCENTS[accent]} size="bar" marks={{ 'data-action': name }} title={title} disabled={disabled} onClick={onClick} onHover={hover}>
      {children}
    </Button>
  );
}

export function ChannelHeader({ channel, range, syncing, onRangeChange, onRefresh, onExport, onOpenAds, onOpenAtlas, onOpenSources }: ChannelHeaderProps) {
  useLang();
  const held = useModifierHeld();
  const [hovered, setHovered] = useState(false);
  const look = refreshLook(syncing, hovered, held);
  // The dashboard's heading is the channel's name; a new dashboard starts there.
  const heading = useRef<HTMLHeadingElement>(null);
  useFocusOnMount(heading);
  const subsLine = `${channel.handle} · ${t('header.subscribers', { n: formatCount(channel.subs || 0) })} · ${t('header.publicChannel')}`;
  // When the window is too narrow for one row, the controls move as one group
  // onto a second row instead of running under the channel's name.
  return (
    <header
      data-korvane-drag-region="true"
      style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '8px 14px', padding: '10px 18px', background: bg.panel, borderBottom: `1px solid ${white(0.06)}` }}
    >
      <div data-korvane-drag-region="true" style={{ display: 'flex', alignItems: 'center', gap: 14, flex: '1 1 240px', minWidth: 0 }}>
        <ChannelAvatar name={channel.name} size={28} active />
        <div style={{ minWidth: 0 }}>
          <h1 ref={heading} tabIndex={-1} data-channel-name title={channel.name} style={{ margin: 0, font: `600 14px ${font.ui}`, color: white(1), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>{channel.name}</h1>
          <div title={subsLine} style={{ font: `10.5px ${font.mono}`, color: white(0.5), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', ...roomBelowCut }}>
            {subsLine}
          </div>
        </div>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 14, marginLeft: 'auto' }}>
        <Segmented dataKey="range" options={RANGE_SEGMENTS} value={range} onChange={onRangeChange} />
        {onOpenAds && (
          <HeaderButton name="ads" accent="ad" title={t('header.adAssistant.tooltip')} onClick={() => onOpenAds()}>
            {t('header.adAssistant')}
          </HeaderButton>
        )}
        {onOpenAtlas && (
          <HeaderButton name="atlas" accent="ad" title="Семантическая карта постов всех каналов" onClick={() => onOpenAtlas()}>
            Атлас
          </HeaderButton>
        )}
        {onOpenSources && (
          <HeaderButton name="sources" accent="ad" title={t('header.sources.tooltip')} onClick={() => onOpenSources()}>
            {t('header.sources')}
          </HeaderButton>
        )}
        <HeaderButton name="export" accent="plain" title={t('header.export')} onClick={() => onExport()}>
          {t('header.export')}
        </HeaderButton>
        <HeaderButton
          name="refresh"
          accent={look === 'full' ? 'amber' : 'primary'}
          title={t(REFRESH_TEXT[look].tooltip)}
          disabled={look === 'syncing'}
          hover={setHovered}
          onClick={(e) => onRefresh(e)}
        >
          {t(REFRESH_TEXT[look].label)}
        </HeaderButton>
      </div>
    </header>
  );
}
