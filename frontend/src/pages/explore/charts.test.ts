import { describe, expect, it } from 'vitest';
import { ExplorePoint, LibraryStats, TagStats } from '../../api/records';
import {
  correlationFill,
  correlationMatrix,
  dashboardCards,
  dimensionTags,
  dimensions,
  featureHistogram,
  folderLabel,
  insightBands,
  taxonomyTree,
  tempoHistogram,
  totalDurationText,
} from './chartsMath';
import { bandIndex, keyTempoGrid, sampleGridBands, tonalitySummary, wedgeAngles, wheelKeys, type TonalItem } from './tonalityMath';

const item = (o: Partial<TonalItem>): TonalItem => ({ key: null, scale: null, bpm: null, keyConf: null, keySource: '', ...o });
const pt = (o: Partial<ExplorePoint>) => ExplorePoint.from(o);

describe('tonality summary', () => {
  it('counts major, minor and unkeyed, the median tempo, mean confidence and key sources', () => {
    const s = tonalitySummary([
      item({ key: 'A', scale: 'Minor', bpm: 90, keyConf: 0.5, keySource: 'dsp' }),
      item({ key: 'C', scale: 'major', bpm: 120, keyConf: 1, keySource: 'name' }),
      item({ key: 'Db', bpm: 140, keySource: 'name' }),
      item({ key: 'H', bpm: 0 }),
      item({ bpm: 100 }),
    ]);
    expect(s).toMatchObject({ total: 5, major: 2, minor: 1, unkeyed: 2, medianBpm: 120, meanKeyConf: 0.75, fromName: 2, fromDsp: 1 });
  });

  it('keeps the 8 commonest key-and-scale pairs, ties in order of first appearance', () => {
    const keys = ['E', 'F', 'G', 'A', 'B', 'C', 'D', 'F#', 'G#'];
    const items = [...keys.map((k) => item({ key: k })), item({ key: 'G#' }), item({ key: 'Ab' })];
    const top = tonalitySummary(items).topKeys;
    expect(top.map((k) => `${k.key}:${k.count}`)).toEqual(['G#:3', 'E:1', 'F:1', 'G:1', 'A:1', 'B:1', 'C:1', 'D:1']);
  });

  it('an empty set has no median, no confidence and no keys', () => {
    expect(tonalitySummary([])).toMatchObject({ total: 0, medianBpm: 0, meanKeyConf: null, topKeys: [] });
  });
});

describe('key wheel', () => {
  it('merges Db with C# into one wedge and notes the largest single count', () => {
    const w = wheelKeys([
      { key: 'Db', major: 2, minor: 1 },
      { key: 'C#', major: 3, minor: 0 },
      { key: 'Cb', major: 9, minor: 0 },
    ]);
    expect(w.keys[7]).toEqual({ key: 'C#', major: 5, minor: 1 });
    expect(w.max).toBe(5);
    expect(w.empty).toBe(false);
  });

  it('is empty with every count 0, and its maximum is then 1', () => {
    expect(wheelKeys([{ key: 'C', major: 0, minor: 0 }])).toMatchObject({ max: 1, empty: true });
  });

  it('centres C at the top and steps a twelfth of a turn per key', () => {
    const [a0, a1] = wedgeAngles(0);
    expect((a0 + a1) / 2).toBeCloseTo(-Math.PI / 2);
    expect(wedgeAngles(3)[0] - wedgeAngles(2)[0]).toBeCloseTo(Math.PI / 6);
  });
});

describe('tempo bands', () => {
  it.each([
    [0.5, -1],
    [null, -1],
    [1, 0],
    [79.99, 0],
    [80, 1],
    [179.9, 5],
    [180, 6],
    [400, 6],
  ])('%j BPM is in band %i of the grid', (bpm, want) => expect(bandIndex(bpm, sampleGridBands)).toBe(want));

  it('counts each keyed point with a tempo in its key and band cell', () => {
    const g = keyTempoGrid([{ key: 'Eb', bpm: 120 }, { key: 'D#', bpm: 139 }, { key: 'C', bpm: 0.5 }, { key: null, bpm: 120 }], sampleGridBands);
    expect(g.cells[9][3]).toBe(2);
    expect(g.max).toBe(2);
    expect(g.cells.flat().reduce((a, b) => a + b)).toBe(2);
  });

  it('the insights tempo bars put 180 into "180+", whose upper bound is 0', () => {
    const bars = tempoHistogram([pt({ bpm: 180 }), pt({ bpm: 0 }), pt({ bpm: 0.5 }), pt({ bpm: 99.9 })], insightBands);
    expect(bars.map((b) => b.count)).toEqual([0, 1, 0, 0, 0, 0, 1]);
    expect(bars[6]).toMatchObject({ label: '180+', min: 180, max: 0 });
  });
});

describe('dashboard', () => {
  it.each([
    [0, '0s'],
    [59.4, '59s'],
    [60, '1.0m'],
    [3599, '60.0m'],
    [5400, '1.5h'],
  ])('a total duration of %i s reads %s', (sec, want) => expect(totalDurationText(sec)).toBe(want));

  it('cards show shares of the total, and 0% for an empty library', () => {
    const s = LibraryStats.from({ total: 3, analyzed: 2, pendingAnalysis: 1, tagged: 1, untagged: 2, loops: 1, oneShots: 2, folders: 2, duplicateGroups: 1200 });
    expect(dashboardCards(s).map((c) => [c.caption, c.value, c.hint])).toEqual([
      ['Total samples', '3', '2 folders'],
      ['Analyzed', '67%', '1 pending'],
      ['Tagged', '33%', '2 untagged'],
      ['Total duration', '0s', undefined],
      ['Loops / one-shots', '1 / 2', undefined],
      ['Duplicate groups', (1200).toLocaleString(), 'same content hash'],
    ]);
    expect(dashboardCards(LibraryStats.from({}))[1].value).toBe('0%');
  });

  it.each([
    ['/music/drums/', 'drums'],
    ['/music/drums', 'drums'],
    ['/', '/'],
  ])('folder %s is labelled %s', (path, want) => expect(folderLabel(path)).toBe(want));
});

describe('taxonomy and insights', () => {
  it('groups by category then sub-category, largest first, with untagged points and default colours', () => {
    const tree = taxonomyTree([
      pt({ category: 'Drum', categoryColor: '', subcategory: 'kick' }),
      pt({ category: 'Drum', categoryColor: '#ef5350', subcategory: 'snare' }),
      pt({ category: 'Drum', subcategory: 'snare' }),
      pt({ category: '' }),
    ]);
    expect(tree.map((c) => [c.name, c.size, c.color])).toEqual([
      ['Drum', 3, '#607d8b'],
      ['Untagged', 1, '#607d8b'],
    ]);
    expect(tree[0].children!.map((c) => [c.name, c.size])).toEqual([['snare', 2], ['kick', 1]]);
    expect(tree[1].children!.map((c) => c.name)).toEqual(['Untagged']);
  });

  it('puts tags of unknown groups under descriptive and keeps the top 8 of a dimension', () => {
    const stats = TagStats.from({
      tags: [
        ...Array.from({ length: 10 }, (_, i) => ({ name: `g${i}`, group: 'genre', count: i })),
        { name: 'odd', group: 'weird', count: 5 },
      ],
    });
    const genre = dimensions.find((d) => d.name === 'genre')!;
    expect(dimensionTags(stats, genre).map((t) => t.name)).toEqual(['g9', 'g8', 'g7', 'g6', 'g5', 'g4', 'g3', 'g2']);
    expect(dimensionTags(stats, { name: 'descriptive', label: 'Descriptive', color: '' }).map((t) => t.name)).toEqual(['odd']);
    expect(dimensionTags(stats, dimensions.find((d) => d.name === 'type')!)).toEqual([]);
  });

  it('bins feature values into ten, clamping 1.0 into the 90% bin', () => {
    const bins = featureHistogram([0, 0.05, 0.1, 0.99, 1, 1.7, -0.2]);
    expect(bins.map((b) => b.count)).toEqual([3, 1, 0, 0, 0, 0, 0, 0, 0, 3]);
    expect(bins[9].label).toBe('90%');
  });

  it('reads a correlation in either order, 0 where missing, and colours by sign', () => {
    const m = correlationMatrix([{ a: 'bpm', b: 'brightness', r: -0.6 }, { a: 'rms', b: 'rms', r: 1 }]);
    expect(m[0][1]).toBe(-0.6);
    expect(m[1][0]).toBe(-0.6);
    expect(m[2][2]).toBe(1);
    expect(m[3][4]).toBe(0);
    expect(correlationFill(-0.6)).toBe(`rgba(240,98,146, ${0.15 + 0.85 * 0.6})`);
    expect(correlationFill(2)).toBe('rgba(124,156,255, 1)');
  });
});
