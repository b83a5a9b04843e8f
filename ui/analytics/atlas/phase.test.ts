import { describe, expect, it } from 'vitest';
import { EMPTY, NO_KEY_ATLAS, UNAVAILABLE, atlasOutcome, phaseOf, phaseText, shownPhase } from './phase';

describe('phase', () => {
  it.each([
    [{ type: 'atlas_progress', done: 3, total: 9 }, 'Эмбеддинг постов… 3/9 (разово, дальше из кэша)'],
    [{ type: 'atlas_projecting', count: 120 }, 'Проецирую карту (120 постов)…'],
    [{ type: 'atlas_topics' }, 'Размечаю темы…'],
    [{ type: 'atlas_complete' }, 'Готовлю карту…'],
  ])('%j reads %s', (notice, text) => {
    expect(phaseText(phaseOf(notice) ?? null)).toBe(text);
  });

  it('other notices leave the phase alone', () => {
    expect(phaseOf({ type: 'background', handle: '@a' })).toBeUndefined();
  });

  it.each([
    ['own phase wins', { kind: 'topics' }, { type: 'atlas_progress', done: 1, total: 2 }, { kind: 'topics' }],
    ['own "none" wins too', null, { type: 'atlas_projecting', count: 4 }, null],
    ['client notice stands in', undefined, { type: 'atlas_projecting', count: 4 }, { kind: 'projecting', count: 4 }],
    ['but only embedding or projecting', undefined, { type: 'atlas_topics' }, null],
    ['nothing known', undefined, null, null],
  ])('%s', (_, own, fallback, want) => {
    expect(shownPhase(own as any, fallback)).toEqual(want);
  });
});

describe('loading outcome', () => {
  it.each([
    [{ status: 'no_ai_key' }, { error: NO_KEY_ATLAS }],
    [null, { error: UNAVAILABLE }],
    [{ status: 'unavailable', points: [{}] }, { error: UNAVAILABLE }],
    [{ status: 'empty' }, { error: EMPTY }],
    [{ status: 'success', points: [] }, { error: EMPTY }],
  ])('%j', (answer, want) => {
    expect(atlasOutcome(answer)).toEqual(want);
  });

  it('anything else with points is shown', () => {
    const answer = { status: 'ok', points: [{ x: 0, y: 0 }] };
    expect(atlasOutcome(answer)).toEqual({ result: answer });
  });
});
