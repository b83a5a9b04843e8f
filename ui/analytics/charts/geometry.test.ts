import { barGeometry, rankedBarsGeometry } from './barGeometry';
import { DONUT_CIRCUMFERENCE, donutArcs, donutTotalLabel, heatCells } from './heatmapGeometry';
import { areaGeometry, lineGeometry } from './lineGeometry';
import { areaAxisLabel, lineAxisLabel } from './palette';
import { sparklinePoints } from './sparkline';

describe('sparkline', () => {
  it('places points across the width with a pixel of padding top and bottom', () => {
    expect(sparklinePoints([0, 5, 10], 170, 20)).toBe('0,19 85,10 170,1');
  });
  it('draws a flat series along the bottom and nothing for short or broken lists', () => {
    expect(sparklinePoints([0, 0], 96, 22)).toBe('0,21 96,21');
    expect(sparklinePoints([3], 96, 22)).toBeNull();
    expect(sparklinePoints([1, NaN, 2], 96, 22)).toBeNull();
  });
});

describe('line and area charts', () => {
  it('scales the line into the plot and labels five grid lines', () => {
    const g = lineGeometry([1000, 2000, 3000], 480, 140)!;
    expect(g.points).toEqual([{ x: 44, y: 118 }, { x: 255, y: 65 }, { x: 466, y: 12 }]);
    expect(g.path).toBe('M44 118 L255 65 L466 12');
    expect(g.grid).toEqual([
      { y: 118, label: '1.0k' }, { y: 91.5, label: '1.5k' }, { y: 65, label: '2.0k' }, { y: 38.5, label: '2.5k' }, { y: 12, label: '3.0k' },
    ]);
  });
  it('closes the area down to the plot bottom with its own left margin', () => {
    const g = areaGeometry([0, 10], 100, 60)!;
    expect(g.path).toBe('M52 38 L86 12');
    expect(g.areaPath).toBe('M52 38 L86 12 L86 38 L52 38 Z');
    expect(lineGeometry([5], 100, 60)).toBeNull();
  });
  it.each([
    [999.6, '1000', '1000'],
    [1000, '1.0k', '1k'],
    [12_345, '12.3k', '12k'],
    [2_500_000, '2500.0k', '2.50M'],
  ])('grid value %d reads %s on a line chart and %s on an area chart', (v, line, area) => {
    expect(lineAxisLabel(v)).toBe(line);
    expect(areaAxisLabel(v)).toBe(area);
  });
});

describe('bar chart', () => {
  it('draws an empty list as one zero bar over the whole plot', () => {
    const g = barGeometry([], 480, 160);
    expect(g.bars).toEqual([{ x: 44, y: 138, width: 421, height: 0 }]);
    expect(g.grid.map((l) => l.label)).toEqual(['0', '0', '1', '1', '1']);
  });
  it.each([
    [2, 1],
    [100, 0.5],
    [300, 0.25],
  ])('%i bars leave a gap of %d', (n, gap) => {
    const g = barGeometry(new Array(n).fill(5), 480, 160);
    const s = 422 / n;
    expect(g.bars[1].x).toBeCloseTo(44 + s, 1);
    expect(g.bars[0].width).toBeCloseTo(Math.max(0.5, s - gap), 1);
    expect(g.bars[0]).toMatchObject({ y: 12, height: 126 });
  });
});

describe('ranked bars', () => {
  it('sizes bars against the greatest value and places short texts inside tall bars only', () => {
    const bars = rankedBarsGeometry([{ value: 100, label: '#1', short: '100' }, { value: 10, label: '#2', short: '10' }], 200, 160);
    expect(bars[0]).toEqual({ x: 8, width: 88, barY: 8, barHeight: 124, trackY: 8, trackHeight: 0, labelX: 52, labelY: 144, shortY: 20, shortInside: true });
    expect(bars[1]).toMatchObject({ x: 104, barY: 119.6, barHeight: 12.4, trackHeight: 111.6, shortY: 115.6, shortInside: false });
  });
  it('draws zero-height bars over full tracks when every value is 0', () => {
    const bars = rankedBarsGeometry(new Array(6).fill({ value: 0, label: '', short: '0' }), 428, 150);
    expect(bars.every((b) => b.barHeight === 0 && b.trackHeight === 114)).toBe(true);
  });
});

describe('heat-map and donut', () => {
  it('tints cells against the greatest value, all at the floor when every cell is 0', () => {
    const grid = Array.from({ length: 7 }, () => new Array(24).fill(0));
    expect(heatCells(grid).every((c) => c.alpha === 0.06)).toBe(true);
    grid[1][9] = 4;
    grid[6][23] = 2;
    const cells = heatCells(grid);
    expect(cells).toHaveLength(168);
    expect(cells[1 * 24 + 9]).toEqual({ row: 1, hour: 9, x: 168, y: 16, alpha: 0.91 });
    expect(cells[6 * 24 + 23]).toEqual({ row: 6, hour: 23, x: 392, y: 96, alpha: 0.485 });
  });
  it('runs arcs one after another around the ring', () => {
    const C = DONUT_CIRCUMFERENCE;
    const arcs = donutArcs([{ count: 3, color: 'a' }, { count: 1, color: 'b' }]);
    expect(C).toBeCloseTo(2 * Math.PI * 56);
    expect(arcs[0]).toEqual({ color: 'a', dashArray: `${Math.round(0.75 * C * 10) / 10} ${Math.round(C * 10) / 10}`, dashOffset: -0 });
    expect(arcs[1].dashOffset).toBe(-Math.round(0.75 * C * 10) / 10);
    expect(donutTotalLabel(312)).toBe('0.3k');
  });
});
