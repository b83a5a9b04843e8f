// The Sources view: a full-window overlay over the dashboard with three lists
// of the selected channel for the header's range (its sources, the channels
// that cite it, the network of all channels) and the GEXF and JSON Lines
// exports. The state lives in sourcesState.ts; this component runs the engine
// calls and arranges the parts.
import type { ComponentChildren } from 'preact';
import { useEffect, useReducer, useRef } from 'preact/hooks';
import { useEscape } from '../../foundation/useEscape';
import { ToggleButton } from '../../foundation/controls';
import { bg, color, font, white } from '../../foundation/theme';
import { formatCount, t, useLang } from '../../i18n';
import type { Range } from '../data/types';
import { CitedByList } from './CitedByList';
import { runExport, type ExportDeps } from './exports';
import { NetworkMap } from './NetworkMap';
import { INITIAL_SOURCES, partsToLoad, requestKey, sourcesReducer, type ExportKind, type Part, type SourcesTab } from './sourcesState';
import { SourcesTable } from './SourcesTable';

const COMMAND = { sources: 'channel_sources', citedBy: 'channel_cited_by', network: 'channel_network' } as const;
type ViewCommand = (typeof COMMAND)[Part];

export interface SourcesOverlayProps {
  /** The selected channel's canonical handle. */
  handle: string;
  /** Its name, for the title. */
  channelName: string;
  /** The header's range. */
  range: Range;
  /** Runs one engine command. */
  execute: (command: ViewCommand | 'export_network_gexf' | 'export_archive_jsonl', args: Record<string, unknown>) => Promise<any>;
  /** The shell's save dialog; no export buttons without it. */
  save?: ExportDeps['save'];
  /** Opens the Add-channel dialog with a source's handle filled in. */
  onAdd: (handle: string) => void;
  /** Opens a post of a tracked channel in that channel's post drawer. */
  onOpenPost: (handle: string, rawId: number) => void;
  onClose: () => void;
}

const TABS: SourcesTab[] = ['sources', 'citedBy', 'network'];

export function SourcesOverlay({ handle, channelName, range, execute, save, onAdd, onOpenPost, onClose }: SourcesOverlayProps) {
  useLang();
  const [state, dispatch] = useReducer(sourcesReducer, INITIAL_SOURCES);
  const heading = useRef<HTMLHeadingElement>(null);
  useEscape(onClose);
  useEffect(() => heading.current?.focus(), []);

  const toLoad = partsToLoad(state, handle, range);
  useEffect(() => {
    for (const part of toLoad) {
      const key = requestKey(part, handle, range);
      dispatch({ type: 'loadStarted', part, key });
      const args = part === 'network' ? { range } : { handle, range };
      execute(COMMAND[part], args).then(
        (answer) => dispatch({ type: 'loaded', part, key, answer }),
        (error) => dispatch({ type: 'loadFailed', part, key, text: String(error?.message ?? error) }),
      );
    }
  }, [toLoad.join('|'), handle, range]);

  const exportAs = async (kind: ExportKind) => {
    if (state.exporting) return;
    dispatch({ type: 'exportStarted', kind });
    const outcome = await runExport(kind, { handle, range }, { execute, save });
    dispatch({ type: 'exportEnded', tone: outcome?.tone ?? null, text: outcome?.text ?? '' });
  };

  const part = state[state.tab];
  let body: ComponentChildren = null;
  if (part.status === 'failed') {
    body = <div data-sources-error style={{ padding: 24, color: color.faultText, fontSize: 13 }}>{t('sources.failed', { name: part.error ?? '' })}</div>;
  } else if (!part.data || part.key !== requestKey(state.tab, handle, range)) {
    body = <div data-sources-loading style={{ padding: 24, color: white(0.55), fontSize: 13 }}>{t('sources.loading')}</div>;
  } else if (state.tab === 'sources' && state.sources.data) {
    body = <SourcesTable answer={state.sources.data} onAdd={onAdd} />;
  } else if (state.tab === 'citedBy' && state.citedBy.data) {
    body = <CitedByList answer={state.citedBy.data} onOpenPost={onOpenPost} />;
  }
  const network = state.tab === 'network' && state.network.data && state.network.key === requestKey('network', handle, range) ? state.network.data : null;

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={t('sources.title')}
      data-sources-overlay
      // Above the post drawer, below the Add-channel dialog a source is added with.
      style={{ position: 'fixed', inset: 0, zIndex: 60, background: bg.sunken, fontFamily: font.ui, color: white(0.92), display: 'flex', flexDirection: 'column' }}
    >
      <header data-korvane-drag-region="true" style={{ flex: '0 0 auto', display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '8px 12px', padding: '10px 16px', background: bg.panel, borderBottom: `1px solid ${white(0.06)}` }}>
        <button type="button" aria-label={t('sources.close')} title={t('sources.close')} onClick={onClose} style={{ width: 30, height: 30, borderRadius: 7, border: `1px solid ${white(0.08)}`, background: white(0.04), color: white(0.85), fontSize: 18, cursor: 'pointer', lineHeight: 1 }}>
          ‹
        </button>
        <h1 ref={heading} tabIndex={-1} style={{ margin: 0, fontSize: 15, fontWeight: 600, whiteSpace: 'nowrap', outline: 'none' }}>
          {t('sources.title')}
        </h1>
        <span data-sources-channel style={{ font: `11px ${font.mono}`, color: white(0.5), whiteSpace: 'nowrap' }}>
          {channelName} · {handle} · {range}
          {state.tab === 'sources' && state.sources.data ? ` · ${t('sources.summary', { n: formatCount(state.sources.data.posts) })}` : ''}
          {network ? ` · ${t('sources.network.count', { n: formatCount(network.nodes.length), count: formatCount(network.edges.length) })}` : ''}
        </span>
        <div role="tablist" style={{ display: 'flex', gap: 6, marginLeft: 'auto' }}>
          {TABS.map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              data-tab={tab}
              aria-selected={state.tab === tab}
              onClick={() => dispatch({ type: 'tab', tab })}
              style={{
                padding: '6px 12px',
                borderRadius: 6,
                font: `500 12px ${font.ui}`,
                cursor: 'pointer',
                background: state.tab === tab ? white(0.1) : 'transparent',
                color: state.tab === tab ? white(1) : white(0.6),
                border: `1px solid ${state.tab === tab ? white(0.14) : 'transparent'}`,
              }}
            >
              {t(`sources.tab.${tab}`)}
            </button>
          ))}
        </div>
        {save && (
          <div style={{ display: 'flex', gap: 6 }}>
            <ToggleButton marks={{ 'data-action': 'export-gexf' }} disabled={state.exporting !== null} onClick={() => void exportAs('gexf')}>
              {t('sources.export.gexf')}
            </ToggleButton>
            <ToggleButton marks={{ 'data-action': 'export-jsonl' }} disabled={state.exporting !== null} onClick={() => void exportAs('jsonl')}>
              {t('sources.export.jsonl')}
            </ToggleButton>
          </div>
        )}
      </header>
      {state.notice && (
        <div data-sources-notice={state.notice.tone} role="status" style={{ padding: '6px 16px', font: `11.5px ${font.mono}`, color: state.notice.tone === 'ok' ? color.good : color.badText, background: white(0.03), display: 'flex', gap: 12 }}>
          <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{state.notice.text}</span>
          <button type="button" aria-label={t('sources.close')} onClick={() => dispatch({ type: 'dismissNotice' })} style={{ marginLeft: 'auto', background: 'none', border: 'none', color: white(0.5), cursor: 'pointer' }}>
            ×
          </button>
        </div>
      )}
      {network ? (
        <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
          <NetworkMap network={network} state={state} dispatch={dispatch} />
          <div style={{ flex: '0 0 auto', display: 'flex', alignItems: 'center', gap: 12, padding: '6px 16px', font: `11px ${font.mono}`, color: white(0.45), background: bg.panel }}>
            <span>{t('sources.network.hint')}</span>
            <span style={{ marginLeft: 'auto' }}>
              <ToggleButton marks={{ 'data-action': 'reset-view' }} onClick={() => dispatch({ type: 'resetView' })}>
                {t('sources.network.reset')}
              </ToggleButton>
            </span>
          </div>
        </div>
      ) : (
        <div class="korvane-scroll" style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '8px 20px 24px' }}>
          {body}
        </div>
      )}
    </div>
  );
}
