import { describe, expect, it } from 'vitest';
import type { ChannelRecord } from '../types';
import {
  addChannel,
  avatarHue,
  avatarInitials,
  backgroundScanWidth,
  canonicalHandle,
  filterChannels,
  knownTags,
  lastSyncLabel,
  loadChannelList,
  maskPhone,
  RETIRED_SAMPLE_HANDLE,
  scanKey,
  SAMPLE_CHANNELS,
  tagChannelCount,
  thirtyDayChange,
  updateChannel,
} from './index';

const HOUR = 3_600_000;
const DAY = 86_400_000;
const rec = (handle: string, extra: Partial<ChannelRecord> = {}): ChannelRecord => ({
  handle,
  name: handle.slice(1),
  subs: 0,
  delta: '+0',
  unread: 0,
  ...extra,
});

describe('canonicalHandle', () => {
  it.each([
    ['@durov_news', '@durov_news'],
    ['  @Some_Channel  ', '@some_channel'],
    ['@@Some-Channel', '@somechannel'],
    ['https://t.me/s/Some_Channel', '@some_channel'],
    ['t.me/Some_Channel', '@some_channel'],
    ['see https://t.me/Tech_Digest?start=1 for more', '@tech_digest'],
    // The older telegram.me domain is accepted on purpose, like t.me.
    ['https://telegram.me/s/Abc', '@abc'],
    ['telegram.me/Some_Channel', '@some_channel'],
    ['t.me/sport', '@sport'],
    ['Канал 42', '@42'],
    ['', '@'],
  ])('%j → %j', (input, expected) => {
    expect(canonicalHandle(input)).toBe(expected);
  });
});

describe('loadChannelList', () => {
  it('falls back to the samples for anything that is not a non-empty list, without writing', () => {
    for (const stored of [undefined, null, 'x', { a: 1 }, []]) {
      const { channels, write } = loadChannelList(stored);
      expect(channels.map((c) => c.handle)).toEqual(SAMPLE_CHANNELS.map((c) => c.handle));
      expect(write).toBeNull();
    }
  });

  it('keeps the first record of each canonical handle and writes the cleaned list back', () => {
    const stored = [rec('@a', { subs: 1 }), rec('@A', { subs: 2 }), rec('@B', { tags: ['x'] })];
    const { channels, write } = loadChannelList(stored);
    expect(channels).toEqual([rec('@a', { subs: 1 }), { ...rec('@B', { tags: ['x'] }), handle: '@b' }]);
    expect(write).toEqual(channels);
  });

  it('does not write a list that is already clean, and keeps unknown fields', () => {
    const stored = [rec('@a', { extra: 7 }), rec('@b')];
    const { channels, write } = loadChannelList(stored);
    expect(channels).toEqual(stored);
    expect(write).toBeNull();
  });

  it('drops the retired sample and entries that are not records', () => {
    const { channels, write } = loadChannelList([rec(RETIRED_SAMPLE_HANDLE), null, 5, rec('@a')]);
    expect(channels).toEqual([rec('@a')]);
    expect(write).toEqual([rec('@a')]);
  });

  it('writes an empty list back when only the retired sample was stored but shows the samples', () => {
    const { channels, write } = loadChannelList([rec(RETIRED_SAMPLE_HANDLE)]);
    expect(write).toEqual([]);
    expect(channels.length).toBe(SAMPLE_CHANNELS.length);
  });
});

describe('addChannel', () => {
  const list = [rec('@some_channel')];
  it.each([
    ['https://t.me/s/Other_One', '@other_one'],
    ['@@New-Chan', '@newchan'],
  ])('stores %j under %j at the end', (typed, handle) => {
    const next = addChannel(list, rec(typed, { name: 'N' }))!;
    expect(next.map((c) => c.handle)).toEqual(['@some_channel', handle]);
  });
  it('ignores a handle already listed in another case or form', () => {
    expect(addChannel(list, rec('@Some_Channel'))).toBeNull();
    expect(addChannel(list, rec('t.me/s/SOME_CHANNEL'))).toBeNull();
  });
  it('ignores text that names no channel once canonical', () => {
    expect(addChannel(list, rec('@@@'))).toBeNull();
    expect(addChannel(list, rec('@-!'))).toBeNull();
  });
});

describe('scanKey', () => {
  // The post cache is written, read and cleared under this one key, whatever form the handle came in.
  it.each([
    ['@alpha', 'scan:@alpha'],
    ['@Alpha', 'scan:@alpha'],
    ['https://t.me/s/Beta_1', 'scan:@beta_1'],
    ['gamma', 'scan:@gamma'],
  ])('keys %j as %j', (handle, key) => {
    expect(scanKey(handle)).toBe(key);
  });
});

describe('updateChannel and the subscriber history', () => {
  const t0 = 1_700_000_000_000;
  const at = (list: ChannelRecord[], subs: number, now: number) => updateChannel(list, '@a', { subs }, now);

  it('samples a repeated count once per six hours', () => {
    let list = [rec('@a', { subs: 1000 })];
    list = at(list, 1000, t0);
    list = at(list, 1000, t0 + 1000);
    list = at(list, 1000, t0 + 6 * HOUR);
    expect(list[0].subsHistory).toEqual([[t0, 1000]]);
    list = at(list, 1000, t0 + 6 * HOUR + 1);
    expect(list[0].subsHistory).toEqual([
      [t0, 1000],
      [t0 + 6 * HOUR + 1, 1000],
    ]);
  });

  it('samples a changed count at once', () => {
    const list = at(at([rec('@a')], 10, t0), 11, t0 + 1);
    expect(list[0].subsHistory).toEqual([
      [t0, 10],
      [t0 + 1, 11],
    ]);
    expect(list[0].subs).toBe(11);
  });

  it('drops entries older than 31 days at the next update carrying subs', () => {
    const old: [number, number][] = [
      [t0 - 31 * DAY - 1, 5],
      [t0 - 31 * DAY, 6],
    ];
    const list = at([rec('@a', { subsHistory: old })], 7, t0);
    expect(list[0].subsHistory).toEqual([
      [t0 - 31 * DAY, 6],
      [t0, 7],
    ]);
  });

  it('leaves the history alone for changes without a numeric subs, and other records untouched', () => {
    const other = rec('@b');
    const list = updateChannel([rec('@a', { subsHistory: [[t0, 1]] }), other], '@a', { tags: ['x'], name: 'A' }, t0);
    expect(list[0]).toEqual(rec('@a', { name: 'A', tags: ['x'], subsHistory: [[t0, 1]] }));
    expect(list[1]).toBe(other);
  });

  it('starts a fresh history when the stored one is not a list', () => {
    const list = at([rec('@a', { subsHistory: 'bad' as never })], 3, t0);
    expect(list[0].subsHistory).toEqual([[t0, 3]]);
  });
});

describe('thirtyDayChange', () => {
  const now = 1_700_000_000_000;
  it.each<[string, Partial<ChannelRecord>, number]>([
    ['one entry', { subs: 500, subsHistory: [[now - DAY, 100]] }, 0],
    ['no history', { subs: 500 }, 0],
    ['subs not a number', { subs: 'x' as never, subsHistory: [[now - DAY, 1], [now, 2]] }, 0],
    ['first entry inside the window', { subs: 500, subsHistory: [[now - 40 * DAY, 1], [now - 30 * DAY, 200], [now, 500]] }, 300],
    ['all entries older than the window', { subs: 500, subsHistory: [[now - 45 * DAY, 600], [now - 35 * DAY, 700]] }, -100],
  ])('%s', (_label, fields, expected) => {
    expect(thirtyDayChange(rec('@a', fields), now)).toBe(expected);
  });
});

describe('filter and groups', () => {
  const list = [
    rec('@daily_news', { name: 'Daily' }),
    rec('@b', { name: 'World NEWS', tags: [' Work ', 'tech'] }),
    rec('@c', { name: 'Cats', tags: ['work', ''] }),
    rec('@d', { name: 'Dogs', tags: ['Art'] }),
    rec('@e', { name: 'Eels' }),
  ];
  it('matches name or handle, case-insensitively, keeping the list order', () => {
    expect(filterChannels(list, '  News ').map((c) => c.handle)).toEqual(['@daily_news', '@b']);
    expect(filterChannels(list, '   ')).toBe(list);
  });
  it('lists each normalised tag once, sorted, with its channel count', () => {
    expect(knownTags(list)).toEqual(['art', 'tech', 'work']);
    expect(tagChannelCount(list, 'work')).toBe(2);
  });
});

describe('display rules', () => {
  it.each([
    ['Daily News Today', 'DN'],
    ['  tech ', 'T'],
    ['', ''],
  ])('initials of %j are %j', (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });

  it.each([
    ['Ab', (65 * 13 + 98 * 7) % 360],
    ['A', (65 * 13) % 360],
    ['', 0],
  ])('hue of %j is %d', (name, hue) => {
    expect(avatarHue(name)).toBe(hue);
  });

  it.each([
    ['+7 912 345 67 89', '+7' + '•'.repeat(14)],
    ['79123456789', '7' + '•'.repeat(10)],
    ['+', '+'],
    ['', ''],
  ])('masks %j as %j', (phone, masked) => {
    expect(maskPhone(phone)).toBe(masked);
  });

  const t = (key: string, p?: Record<string, string | number>) => (p ? `${key}:${p.n}` : key);
  const now = 1_700_000_000_000;
  it.each<[number | null, string]>([
    [null, 'sidebar.lastSync.never'],
    [now + 5000, 'sidebar.lastSync.justNow'],
    [now - 59_999, 'sidebar.lastSync.justNow'],
    [now - 60_000, 'sidebar.lastSync.minutes:1'],
    [now - HOUR + 1, 'sidebar.lastSync.minutes:59'],
    [now - HOUR, 'sidebar.lastSync.hours:1'],
    [now - DAY, 'sidebar.lastSync.days:1'],
    [now - 10 * DAY - 5 * HOUR, 'sidebar.lastSync.days:10'],
  ])('last sync %j reads %j', (last, label) => {
    expect(lastSyncLabel(t, last, now)).toBe(label);
  });

  it.each([
    [0, 0, 0],
    [50, 0, 100],
    [1, 3, 33],
    [3, 3, 100],
    [700, 500, 100],
  ])('scan %d of %d fills %d%%', (done, cap, width) => {
    expect(backgroundScanWidth({ handle: '@a', total_so_far: done, cap })).toBe(width);
  });
});
