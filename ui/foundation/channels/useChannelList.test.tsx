import { act, cleanup, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeApi, removeFakeApi } from '../bridge/fakeApi';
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
    seen.list = useChannelList();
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
});
