import { act, cleanup, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeApi, removeFakeApi } from '../bridge/testing';
import type { ChannelRecord } from '../types';
import { useChannelList, type ChannelList } from './useChannelList';

afterEach(() => {
  cleanup();
  removeFakeApi();
});

const rec = (handle: string): ChannelRecord => ({ handle, name: handle.slice(1), subs: 0, delta: '+0', unread: 0 });

function mount() {
  const seen: { list?: ChannelList } = {};
  function Probe() {
    seen.list = useChannelList(window.electronAPI);
    return null;
  }
  render(<Probe />);
  return seen;
}

describe('useChannelList', () => {
  it('applies an add made before the stored list arrived on top of it, instead of overwriting it', async () => {
    const fake = installFakeApi();
    let release!: (v: any) => void;
    fake.api.store.get = () => new Promise<any>((r) => (release = r));
    const seen = mount();
    act(() => seen.list!.add(rec('@new')));
    expect(fake.store.has('channels')).toBe(false);
    await act(async () => release([rec('@old')]));
    await waitFor(() => expect(seen.list!.channels.map((c) => c.handle)).toEqual(['@old', '@new']));
    expect((fake.store.get('channels') as ChannelRecord[]).map((c) => c.handle)).toEqual(['@old', '@new']);
  });

  it('writes every change at once and keeps the list shown when the write fails', async () => {
    const fake = installFakeApi({ store: { channels: [rec('@a'), rec('@A'), rec('@b')] } });
    const seen = mount();
    await waitFor(() => expect(seen.list!.loaded).toBe(true));
    expect(fake.store.get('channels')).toEqual([rec('@a'), rec('@b')]);
    act(() => seen.list!.update('@a', { subs: 10 }));
    expect((fake.store.get('channels') as ChannelRecord[])[0].subsHistory).toHaveLength(1);
    fake.api.store.set = () => Promise.reject(new Error('disk full'));
    act(() => seen.list!.remove('@b'));
    act(() => seen.list!.remove('@a'));
    expect(seen.list!.channels).toEqual([]);
  });

  it('marks a failed write as unsaved until a write succeeds, and saves again on request', async () => {
    const fake = installFakeApi({ store: { channels: [rec('@a'), rec('@b')] } });
    const seen = mount();
    await waitFor(() => expect(seen.list!.loaded).toBe(true));
    const set = fake.api.store.set;
    fake.api.store.set = () => Promise.reject(new Error('Broken pipe'));
    act(() => seen.list!.remove('@b'));
    await waitFor(() => expect(seen.list!.unsaved).toBe(true));
    expect(fake.store.get('channels')).toEqual([rec('@a'), rec('@b')]);
    fake.api.store.set = set;
    act(() => seen.list!.retrySave());
    await waitFor(() => expect(seen.list!.unsaved).toBe(false));
    expect(fake.store.get('channels')).toEqual([rec('@a')]);
  });

  it('reads the list again when the engine says it changed it, keeping the list on a failed read', async () => {
    const fake = installFakeApi({ store: { channels: [rec('@a')] } });
    const seen = mount();
    await waitFor(() => expect(seen.list!.loaded).toBe(true));
    fake.store.set('channels', [rec('@a'), { ...rec('@b'), tags: ['news'] }]);
    act(() => fake.emitProgress({ type: 'background', handle: '@a' }));
    expect(seen.list!.channels.map((c) => c.handle)).toEqual(['@a']);
    act(() => fake.emitProgress({ type: 'channels_changed' }));
    await waitFor(() => expect(seen.list!.channels.map((c) => c.handle)).toEqual(['@a', '@b']));
    expect(seen.list!.channels[1].tags).toEqual(['news']);
    fake.api.store.get = () => Promise.reject(new Error('store unavailable'));
    act(() => fake.emitProgress({ type: 'channels_changed' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(seen.list!.channels.map((c) => c.handle)).toEqual(['@a', '@b']);
  });
});
