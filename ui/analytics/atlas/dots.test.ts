import { describe, expect, it } from 'vitest';
import { growDots, layDots } from './dots';

const channels = ['@a', '@b'];
const first = [
  { x: 0, y: 0, channel: '@a', rawId: 1 },
  { x: 10, y: 4, channel: '@b', rawId: 2 },
  { x: 5, y: 8, channel: '@a', rawId: 3 },
];

describe('dots of a map that grows page by page', () => {
  it('adds the new points without moving the dots laid out before', () => {
    const laid = layDots(first, channels);
    const points = [...first, { x: 2, y: 3, channel: '@b', rawId: 4 }, { x: 10, y: 8, channel: '@a', rawId: 5 }];
    const grown = growDots(laid, points, channels)!;
    for (let i = 0; i < laid.length; i++) expect(grown[i]).toBe(laid[i]);
    // Inside the first points' extent the whole map lays out the same.
    expect(grown).toEqual(layDots(points, channels));
  });

  it.each([
    ['a point beyond the extent', [...first, { x: 11, y: 1, channel: '@a', rawId: 4 }]],
    ['a point without coordinates', [...first, { x: NaN, y: 1, channel: '@a', rawId: 4 }]],
    ['fewer points than laid out (a map loaded again)', first.slice(0, 2)],
  ])('lays out afresh for %s', (_label, points) => {
    expect(growDots(layDots(first, channels), points, channels)).toBeNull();
  });
});
