import { parseEngineState } from './engineState';

describe('engine:state payloads', () => {
  it.each([
    [{ state: 'running', attempt: 0, max: 3, error: null }, { state: 'running', attempt: 0, max: 3, error: null }],
    [{ state: 'restarting', attempt: 2, max: 3, error: 'exited with 1' }, { state: 'restarting', attempt: 2, max: 3, error: 'exited with 1' }],
    [{ state: 'failed', attempt: 3, max: 3, error: '' }, { state: 'failed', attempt: 3, max: 3, error: null }],
    [{ state: 'failed' }, { state: 'failed', attempt: 0, max: 0, error: null }],
    [{ state: 'restarting', attempt: -1, max: 'x' }, { state: 'restarting', attempt: 0, max: 0, error: null }],
    [{ state: 'stopped' }, null],
    [{ state: 'toString' }, null],
    ['running', null],
    [null, null],
  ])('%j → %j', (payload, parsed) => {
    expect(parseEngineState(payload)).toEqual(parsed);
  });
});
