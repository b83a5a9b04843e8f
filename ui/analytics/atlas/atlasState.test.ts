import { describe, expect, it } from 'vitest';
import { INITIAL_ATLAS, atlasReducer, nextPage, postToFetch, searchRequest, type AtlasEvent, type AtlasResult, type AtlasState } from './atlasState';
import { IDENTITY } from './geometry';
import { EMPTY, NO_KEY_ATLAS, NO_KEY_SEARCH, UNAVAILABLE } from './phase';

const RESULT: AtlasResult = {
  channels: ['@a', '@b'],
  points: [
    { x: 0, y: 0, channel: '@a', rawId: 1 },
    { x: 1, y: 1, channel: '@b', rawId: 2 },
  ],
};

const PAGED: AtlasResult = { ...RESULT, map: 'm1', total: 3 };
const PAGE2 = { status: 'success', map: 'm1', from: 2, total: 3, channels: RESULT.channels, points: [{ x: 0.5, y: 0.5, channel: '@a', rawId: 3 }] };

describe('atlas state', () => {
  // A loaded map with a search open and a moved view, so that a transition
  // that drops something shows up in the comparison.
  const loaded: AtlasState = {
    ...INITIAL_ATLAS,
    result: RESULT,
    view: { s: 2, x: 10, y: -5 },
    size: { width: 800, height: 600 },
    input: 'космос',
    query: 'космос',
    search: { matches: new Set(['@a|1']), channels: [], posts: [] },
  };
  const at = (changes: Partial<AtlasState>): AtlasState => ({ ...loaded, ...changes });
  const dragging = { sx: 100, sy: 100, view: { s: 2, x: 10, y: -5 } };
  const searchAnswer = {
    status: 'success',
    matches: [{ handle: '@b', rawId: 2 }],
    channels: [{ handle: '@b', score: 0.5 }],
    posts: [{ handle: '@b', rawId: 2, text: 't' }],
  };

  it.each<[string, Partial<AtlasState>, AtlasEvent, Partial<AtlasState>]>([
    // Loading
    ['a new load clears the map and the error', { error: 'x' }, { type: 'loadStarted' }, { result: null, error: null }],
    ['an answer with points is the map', { result: null }, { type: 'loaded', answer: { status: 'success', points: [{}] } }, { result: { status: 'success', points: [{}] } as any }],
    ['no key', { result: null }, { type: 'loaded', answer: { status: 'no_ai_key' } }, { result: null, error: NO_KEY_ATLAS }],
    ['no answer at all', { result: null }, { type: 'loaded', answer: null }, { result: null, error: UNAVAILABLE }],
    ['an answer without points', { result: null }, { type: 'loaded', answer: { status: 'success', points: [] } }, { result: null, error: EMPTY }],
    // A map answered in pages: the sample first, then its placed posts
    ['a later page adds its points and the whole map\'s topics', { result: PAGED }, { type: 'pageLoaded', answer: { ...PAGE2, topicLabels: [{ x: 0, y: 0, name: 'all' }] } }, { result: { ...PAGED, points: [...PAGED.points, ...PAGE2.points], topicLabels: [{ x: 0, y: 0, name: 'all' }] } }],
    ['a page that does not follow the points shown is dropped', { result: PAGED }, { type: 'pageLoaded', answer: { ...PAGE2, from: 1 } }, {}],
    ['a page of another map replaces the map', { result: PAGED }, { type: 'pageLoaded', answer: { ...PAGE2, map: 'm2', from: 0, total: 1 } }, { result: { ...PAGE2, map: 'm2', from: 0, total: 1 } as any }],
    ['a page after the map was closed is dropped', { result: null }, { type: 'pageLoaded', answer: PAGE2 }, {}],
    ['a failed request shows its text', { result: null }, { type: 'loadFailed', text: 'HTTP 500' }, { result: null, error: 'HTTP 500' }],
    ['an atlas notice sets the phase', {}, { type: 'progress', notice: { type: 'atlas_topics' } }, { phase: { kind: 'topics' } }],
    ['the completion notice clears it', { phase: { kind: 'topics' } }, { type: 'progress', notice: { type: 'atlas_complete' } }, { phase: null }],
    ['other notices leave it', { phase: { kind: 'topics' } }, { type: 'progress', notice: { type: 'background' } }, {}],
    ['a verified key', {}, { type: 'aiSettings', verified: true }, { verified: true }],
    // Header
    ['labels off', {}, { type: 'toggleLabels' }, { labels: false }],
    ['HyDE off', {}, { type: 'toggleHyde' }, { hydeOn: false }],
    ['reset: view, hover and card go, the layer is drawn afresh', { hoverChannel: '@a', selected: '@b', layerKey: 3 }, { type: 'reset' }, { view: IDENTITY, hoverChannel: null, selected: null, layerKey: 4 }],
    // Map
    ['the wheel zooms around the pointer', { view: IDENTITY }, { type: 'zoom', deltaY: -2000, px: 100, py: 50 }, { view: { s: 6, x: 100 - 600, y: 50 - 300 } }],
    ['a press remembers where and the view', {}, { type: 'grab', x: 100, y: 100 }, { drag: dragging }],
    ['a small move pans without being a drag', { drag: dragging }, { type: 'dragTo', x: 103, y: 100 }, { view: { s: 2, x: 13, y: -5 } }],
    ['a move beyond 4 px is a drag', { drag: dragging }, { type: 'dragTo', x: 100, y: 95 }, { view: { s: 2, x: 10, y: -10 }, dragged: true }],
    ['moving back keeps it a drag', { drag: dragging, dragged: true }, { type: 'dragTo', x: 100, y: 100 }, { view: { s: 2, x: 10, y: -5 } }],
    ['moves without a press do nothing', {}, { type: 'dragTo', x: 300, y: 300 }, {}],
    ['the release ends the press', { drag: dragging, dragged: true }, { type: 'release' }, { drag: null }],
    ['pointing at a dot', {}, { type: 'pointAt', dot: { index: 1, px: 5, py: 6 } }, { hoverDot: { index: 1, px: 5, py: 6 } }],
    ['no dot hovered while dragging', { drag: dragging }, { type: 'pointAt', dot: { index: 1, px: 5, py: 6 } }, {}],
    ['no dot hovered without a map', { result: null }, { type: 'pointAt', dot: { index: 1, px: 5, py: 6 } }, {}],
    ['leaving the map drops the hovered dot', { hoverDot: { index: 0, px: 1, py: 1 } }, { type: 'leaveMap' }, { hoverDot: null }],
    ['a click on a dot opens its channel', {}, { type: 'mapClick', channel: '@b' }, { selected: '@b' }],
    ['a click on the open channel closes it', { selected: '@b' }, { type: 'mapClick', channel: '@b' }, { selected: null }],
    ['a click that ends a drag selects nothing', { dragged: true }, { type: 'mapClick', channel: '@b' }, { dragged: false }],
    ['a click on nothing keeps the card', { selected: '@a' }, { type: 'mapClick', channel: null }, {}],
    ['a legend row opens its channel even after a drag', { dragged: true }, { type: 'toggleChannel', handle: '@a' }, { selected: '@a' }],
    ['hovering a channel', {}, { type: 'hoverChannel', handle: '@a' }, { hoverChannel: '@a' }],
    ['the card\'s ×', { selected: '@a' }, { type: 'closeCard' }, { selected: null }],
    // Search
    ['typing', {}, { type: 'input', text: 'ракеты' }, { input: 'ракеты' }],
    ['a search closes the card and shows its query', { selected: '@a' }, { type: 'searchStarted', query: 'ракеты' }, { query: 'ракеты', running: true, selected: null }],
    ['results fill the drawer', { running: true, search: null }, { type: 'searchAnswered', answer: searchAnswer }, { running: false, search: { matches: new Set(['@b|2']), channels: searchAnswer.channels, posts: searchAnswer.posts } }],
    ['results with missing lists are empty', { running: true, search: null }, { type: 'searchAnswered', answer: { status: 'success' } }, { running: false, search: { matches: new Set(), channels: [], posts: [] } }],
    ['no key is shown over the map, which stays', { running: true }, { type: 'searchAnswered', answer: { status: 'no_ai_key' } }, { running: false, error: NO_KEY_SEARCH }],
    ['any other answer only ends the search', { running: true }, { type: 'searchAnswered', answer: { status: 'error' } }, { running: false }],
    ['a failed search only ends it', { running: true }, { type: 'searchFailed' }, { running: false }],
    ['closing the drawer forgets the query, not the typed text', {}, { type: 'closeResults' }, { search: null, query: '' }],
    ['a fetched text is kept by post', {}, { type: 'postText', key: '@a|1', text: 'full' }, { texts: new Map([['@a|1', 'full']]) }],
  ])('%s', (_label, before, event, changes) => {
    expect(atlasReducer(at(before), event)).toEqual(at({ ...before, ...changes }));
  });

  it.each<[string, AtlasResult | null, ReturnType<typeof nextPage>]>([
    ['no map yet', null, null],
    ['a map answered whole', RESULT, null],
    ['points still to come', PAGED, { map: 'm1', from: 2 }],
    ['every point in', { ...PAGED, total: 2 }, null],
  ])('next page: %s', (_label, result, page) => {
    expect(nextPage(at({ result }))).toEqual(page);
  });

  it('never changes the state it is given', () => {
    const before = at({ texts: new Map([['@a|1', 'x']]) });
    const copy = { ...before, texts: new Map(before.texts) };
    atlasReducer(before, { type: 'postText', key: '@b|2', text: 'y' });
    expect(before).toEqual(copy);
  });

  it.each<[string, Partial<AtlasState>, string, ReturnType<typeof searchRequest>]>([
    ['blank text sends nothing', {}, '   ', null],
    ['the text is trimmed', { verified: false }, '  космос ', { query: 'космос', k: 250, hyde: false }],
    ['HyDE with a verified key', { verified: true }, 'x', { query: 'x', k: 250, hyde: true }],
    ['no HyDE when switched off', { verified: true, hydeOn: false }, 'x', { query: 'x', k: 250, hyde: false }],
  ])('search request: %s', (_label, changes, typed, request) => {
    expect(searchRequest(at(changes), typed)).toEqual(request);
  });

  it.each<[string, Partial<AtlasState>, number | null]>([
    ['nothing hovered', { hoverDot: null }, null],
    ['a hovered post without its text', { hoverDot: { index: 1, px: 0, py: 0 } }, 2],
    ['a hovered post whose text came', { hoverDot: { index: 1, px: 0, py: 0 }, texts: new Map([['@b|2', 't']]) }, null],
  ])('post to fetch: %s', (_label, changes, rawId) => {
    expect(postToFetch(at(changes))?.rawId ?? null).toBe(rawId);
  });
});
