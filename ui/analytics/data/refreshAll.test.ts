import { REFRESH_ALL_IDLE, refreshAllFromAnswer, refreshAllProgress } from './refreshAll';

const running = (done: number, total = 100, failed = 0) => ({ running: true, done, total, failed });

describe('where a refresh of every channel stands', () => {
  it.each([
    ['the start answer', { status: 'started', running: true, done: 0, total: 100, failed: 0 }, running(0)],
    ['a joined cycle', { status: 'started', running: true, done: 37, total: 100, failed: 1 }, running(37, 100, 1)],
    ['an idle status', { running: false, done: 0, total: 0, failed: 0 }, REFRESH_ALL_IDLE],
    ['a done count past the total', { running: true, done: 120, total: 100, failed: 0 }, running(100)],
    ['an unreadable answer', 'nonsense', REFRESH_ALL_IDLE],
  ])('from %s', (_what, answer, expected) => {
    expect(refreshAllFromAnswer(answer)).toEqual(expected);
  });

  it.each([
    ['a channel done', running(36), { type: 'refresh_cycle', handle: '@a', done: 37, total: 100 }, running(37)],
    ['a channel failed', running(36, 100, 1), { type: 'refresh_cycle', handle: '@a', done: 37, total: 100, error: 'x' }, running(37, 100, 2)],
    ['a notice before the start answer', REFRESH_ALL_IDLE, { type: 'refresh_cycle', handle: '@a', done: 1, total: 100 }, running(1)],
    ['a late notice', running(40), { type: 'refresh_cycle', handle: '@a', done: 39, total: 100 }, running(40)],
    ['the last channel', running(99), { type: 'refresh_cycle', handle: '@a', done: 100, total: 100 }, { running: false, done: 100, total: 100, failed: 0 }],
    ['the end', running(99), { type: 'refresh_cycle_complete', done: 100, total: 100, failed: 0 }, REFRESH_ALL_IDLE],
    ['another notice', running(5), { type: 'background', handle: '@a', total_so_far: 10 }, running(5)],
    ['a notice without counts', running(5), { type: 'refresh_cycle', handle: '@a' }, running(5)],
  ])('after %s', (_what, before, notice, expected) => {
    expect(refreshAllProgress(before, notice)).toEqual(expected);
  });
});
