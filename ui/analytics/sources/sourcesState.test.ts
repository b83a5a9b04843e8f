import { INITIAL_SOURCES, partsToLoad, requestKey, sourcesReducer, type SourcesEvent, type SourcesState } from './sourcesState';
import { NETWORK_ANSWER, SOURCES_ANSWER } from './fixtures';

const run = (events: SourcesEvent[], from: SourcesState = INITIAL_SOURCES) => events.reduce(sourcesReducer, from);
const K = requestKey('sources', '@alpha', '30d');

describe('the Sources view state', () => {
  it.each([
    ['an answer for the request in flight is shown', [{ type: 'loadStarted', part: 'sources', key: K }, { type: 'loaded', part: 'sources', key: K, answer: SOURCES_ANSWER }], 'ready', 3],
    [
      'a late answer for an earlier range is dropped',
      [
        { type: 'loadStarted', part: 'sources', key: requestKey('sources', '@alpha', '7d') },
        { type: 'loadStarted', part: 'sources', key: K },
        { type: 'loaded', part: 'sources', key: requestKey('sources', '@alpha', '7d'), answer: SOURCES_ANSWER },
      ],
      'loading',
      null,
    ],
    [
      'a late failure for an earlier channel is dropped',
      [{ type: 'loadStarted', part: 'sources', key: K }, { type: 'loadFailed', part: 'sources', key: requestKey('sources', '@beta', '30d'), text: 'boom' }],
      'loading',
      null,
    ],
    [
      'a new range starts without the rows of the earlier one',
      [{ type: 'loadStarted', part: 'sources', key: K }, { type: 'loaded', part: 'sources', key: K, answer: SOURCES_ANSWER }, { type: 'loadStarted', part: 'sources', key: requestKey('sources', '@alpha', '7d') }],
      'loading',
      null,
    ],
    ['a failure is shown', [{ type: 'loadStarted', part: 'sources', key: K }, { type: 'loadFailed', part: 'sources', key: K, text: 'AUTH_KEY_UNREGISTERED' }], 'failed', null],
  ] as Array<[string, SourcesEvent[], string, number | null]>)('%s', (_name, events, status, rows) => {
    const state = run(events);
    expect(state.sources.status).toBe(status);
    expect(state.sources.data?.sources.length ?? null).toBe(rows);
  });

  it('asks for what the shown tab needs once per channel and range, and does not retry a failure by itself', () => {
    expect(partsToLoad(INITIAL_SOURCES, '@alpha', '30d')).toEqual(['sources']);
    const loading = run([{ type: 'loadStarted', part: 'sources', key: K }]);
    expect(partsToLoad(loading, '@alpha', '30d')).toEqual([]);
    expect(partsToLoad(loading, '@alpha', '7d')).toEqual(['sources']);
    expect(partsToLoad(run([{ type: 'loadFailed', part: 'sources', key: K, text: 'x' }], loading), '@alpha', '30d')).toEqual([]);
    const network = run([{ type: 'tab', tab: 'network' }], loading);
    expect(partsToLoad(network, '@alpha', '30d')).toEqual(['network']);
    // The network is one for all channels: another channel does not ask again.
    const loaded = run([{ type: 'loadStarted', part: 'network', key: '30d' }, { type: 'loaded', part: 'network', key: '30d', answer: NETWORK_ANSWER }], network);
    expect(partsToLoad(loaded, '@beta', '30d')).toEqual([]);
  });

  it('pans by dragging and zooms around the pointer; a new network starts from the whole map', () => {
    const dragged = run([{ type: 'grab', x: 10, y: 10 }, { type: 'dragTo', x: 40, y: -10 }, { type: 'release' }]);
    expect(dragged.view).toEqual({ s: 1, x: 30, y: -20 });
    expect(dragged.dragged).toBe(true);
    const zoomed = run([{ type: 'zoom', deltaY: -300, px: 100, py: 50 }], dragged);
    expect(zoomed.view.s).toBeGreaterThan(1);
    // The point under the pointer stays put: (100 - x) / s is unchanged.
    expect((100 - zoomed.view.x) / zoomed.view.s).toBeCloseTo((100 - 30) / 1);
    const reloaded = run([{ type: 'loadStarted', part: 'network', key: '7d' }, { type: 'loaded', part: 'network', key: '7d', answer: NETWORK_ANSWER }], zoomed);
    expect(reloaded.view).toEqual({ s: 1, x: 0, y: 0 });
  });

  it('runs one export at a time and shows its outcome', () => {
    const started = run([{ type: 'exportStarted', kind: 'gexf' }, { type: 'exportStarted', kind: 'jsonl' }]);
    expect(started.exporting).toBe('gexf');
    expect(run([{ type: 'exportEnded', tone: 'ok', text: 'Saved to /tmp/n.gexf' }], started)).toMatchObject({ exporting: null, notice: { tone: 'ok', text: 'Saved to /tmp/n.gexf' } });
    expect(run([{ type: 'exportEnded', tone: null, text: '' }], started).notice).toBeNull();
  });
});
