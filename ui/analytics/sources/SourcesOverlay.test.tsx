import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { CITED_BY_ANSWER, NETWORK_ANSWER, SOURCES_ANSWER } from './fixtures';
import { SourcesOverlay, type SourcesOverlayProps } from './SourcesOverlay';

const settle = () => act(() => new Promise((r) => setTimeout(r, 5)));

function mount(props: Partial<SourcesOverlayProps> = {}) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const answers: Record<string, unknown> = {
    channel_sources: SOURCES_ANSWER,
    channel_cited_by: CITED_BY_ANSWER,
    channel_network: NETWORK_ANSWER,
    export_network_gexf: { filename: 'korvane-network-30d.gexf', text: '<gexf version="1.3"/>' },
    export_archive_jsonl: { filename: 'alpha.jsonl', text: '{"id":1}\n' },
  };
  const execute = vi.fn(async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args });
    const answer = answers[command];
    if (answer instanceof Error) throw answer;
    return answer;
  });
  const handlers = { onAdd: vi.fn(), onOpenPost: vi.fn(), onClose: vi.fn() };
  const base = { handle: '@alpha', channelName: 'Alpha', range: '30d' as const, execute, ...handlers };
  const view = render(<SourcesOverlay {...base} {...props} />);
  return { ...view, ...handlers, calls, answers, execute, rerender: (more: Partial<SourcesOverlayProps>) => view.rerender(<SourcesOverlay {...base} {...props} {...more} />) };
}

afterEach(cleanup);

describe('the Sources view', () => {
  it('lists the sources of the channel for the header\'s range with their figures; an untracked one can be added', async () => {
    const { container, calls, onAdd } = mount();
    await settle();
    expect(calls).toEqual([{ command: 'channel_sources', args: { handle: '@alpha', range: '30d' } }]);
    const rows = [...container.querySelectorAll('[data-source]')].map((row) => [
      row.getAttribute('data-source'),
      ...['posts', 'forwards', 'mentions', 'share', 'views'].map((c) => row.querySelector(`[data-col="${c}"]`)!.textContent),
      Boolean(row.querySelector('[data-add-source]')),
    ]);
    expect(rows).toEqual([
      ['@newswire', '10', '9', '3', '25.0%', '48.2k', true],
      ['@beta', '5', '2', '4', '12.5%', '9,100', false],
      // Without a handle there is nothing to add.
      ['id:1003', '1', '1', '0', '2.5%', '700', false],
    ]);
    expect(container.querySelector('[data-sources-hidden]')!.textContent).toContain('4 forwards in 3 posts');
    // The header names the range once.
    expect(container.querySelector('[data-sources-channel]')!.textContent!.split('30d')).toHaveLength(2);
    fireEvent.click(container.querySelector('[data-add-source="@newswire"]')!);
    expect(onAdd).toHaveBeenCalledWith('@newswire');
  });

  it('asks again when the range changes, and never shows the answer of the earlier range over it', async () => {
    let release: (v: unknown) => void = () => {};
    const { container, answers, rerender, calls } = mount();
    answers.channel_sources = new Promise((r) => (release = r));
    await settle();
    rerender({ range: '7d' });
    await settle();
    expect(calls.map((c) => c.args.range)).toEqual(['30d', '7d']);
    // The 7d request is pending; the 30d rows are not shown as its answer.
    expect(container.querySelector('[data-sources-loading]')).not.toBeNull();
    release({ ...SOURCES_ANSWER, range: '7d', sources: SOURCES_ANSWER.sources.slice(0, 1) });
    await settle();
    expect(container.querySelectorAll('[data-source]')).toHaveLength(1);
  });

  it('shows who cites the channel; a recent post opens in that channel\'s drawer', async () => {
    const { container, onOpenPost, calls } = mount();
    await settle();
    fireEvent.click(container.querySelector('[data-tab="citedBy"]')!);
    await settle();
    expect(calls.at(-1)).toEqual({ command: 'channel_cited_by', args: { handle: '@alpha', range: '30d' } });
    expect(container.querySelector('[data-cited-by="@beta"]')!.textContent).toContain('Beta quotes Alpha on prices');
    expect([...container.querySelectorAll('[data-open-post]')].map((b) => b.getAttribute('data-open-post'))).toEqual(['@beta/77', '@beta/70', '@beta/60']);
    fireEvent.click(container.querySelector('[data-open-post="@beta/77"]')!);
    expect(onOpenPost).toHaveBeenCalledWith('@beta', 77);
  });

  it('draws the network and lights up a channel\'s links under the pointer', async () => {
    const { container, calls } = mount();
    await settle();
    fireEvent.click(container.querySelector('[data-tab="network"]')!);
    await settle();
    expect(calls.at(-1)).toEqual({ command: 'channel_network', args: { range: '30d' } });
    expect(container.querySelectorAll('[data-node]')).toHaveLength(4);
    expect(container.querySelector('canvas[data-edges]')!.getAttribute('data-edges')).toBe('4');
    expect(container.querySelector('[data-sources-channel]')!.textContent).toContain('4 channels · 4 links');
    fireEvent.mouseEnter(container.querySelector('[data-node="@beta"]')!);
    const lit = () => container.querySelector('canvas[data-edges]')!.getAttribute('data-lit-edges');
    expect(lit()!.split(' ').sort()).toEqual(['@alpha>@beta', '@beta>@alpha']);
    expect(container.querySelector('[data-network-card]')!.textContent).toContain('Beta');
    fireEvent.mouseLeave(container.querySelector('[data-node="@beta"]')!);
    expect(lit()).toBeNull();
  });

  it('saves the GEXF and JSON Lines files the engine writes through the save dialog, and says where', async () => {
    const save = vi.fn(async (o: { suggestedName: string }) => (o.suggestedName.endsWith('.gexf') ? { status: 'saved', path: '/home/u/net.gexf' } : { status: 'cancelled' }));
    const { container, calls } = mount({ save });
    await settle();
    fireEvent.click(container.querySelector('[data-action="export-gexf"]')!);
    await settle();
    expect(calls.at(-1)).toEqual({ command: 'export_network_gexf', args: { range: '30d' } });
    expect(save).toHaveBeenLastCalledWith({ suggestedName: 'korvane-network-30d.gexf', content: '<gexf version="1.3"/>', format: 'gexf' });
    expect(container.querySelector('[data-sources-notice="ok"]')!.textContent).toContain('Saved to /home/u/net.gexf');
    fireEvent.click(container.querySelector('[data-action="export-jsonl"]')!);
    await settle();
    expect(calls.at(-1)).toEqual({ command: 'export_archive_jsonl', args: { handle: '@alpha' } });
    expect(save).toHaveBeenLastCalledWith({ suggestedName: 'alpha.jsonl', content: '{"id":1}\n', format: 'jsonl' });
    // A cancelled dialog says nothing.
    expect(container.querySelector('[data-sources-notice]')).toBeNull();
  });

  it('says why an export or a list failed', async () => {
    const save = vi.fn();
    const { container, answers } = mount({ save });
    answers.export_network_gexf = new Error('AUTH_KEY_UNREGISTERED');
    answers.channel_cited_by = new Error('store unavailable: locked');
    await settle();
    fireEvent.click(container.querySelector('[data-action="export-gexf"]')!);
    await settle();
    expect(save).not.toHaveBeenCalled();
    expect(container.querySelector('[data-sources-notice="error"]')!.textContent).toContain('AUTH_KEY_UNREGISTERED');
    fireEvent.click(container.querySelector('[data-tab="citedBy"]')!);
    await settle();
    expect(container.querySelector('[data-sources-error]')!.textContent).toBe('Could not load: store unavailable: locked');
  });

  it('closes with Escape and with "‹", and is a labelled dialog with its heading focused', async () => {
    const { container, onClose } = mount();
    await settle();
    const dialog = container.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute('aria-label')).toBe('Sources and citations');
    expect(document.activeElement?.tagName).toBe('H1');
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    fireEvent.click(container.querySelector('button[aria-label="Close"]')!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
