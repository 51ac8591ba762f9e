import { describe, expect, it } from 'vitest';
import { ExplorePoint, type ExploreData } from '../../api/records';
import { camelot, compatibleCodes, keyColor, keyIndex, normalizeKey } from './keys';
import {
  boxOf,
  goldenOffset,
  isTinyBox,
  keyBpmCluster,
  layoutPositions,
  nameHash,
  passes,
  pickNearest,
  pointColors,
  pointRgb,
  pointsInBox,
  project,
  sizeFactor,
} from './galaxyMath';

const pt = (o: Partial<ExplorePoint>) => ExplorePoint.from(o);
const near = (got: ArrayLike<number>, want: number[]) => want.forEach((w, i) => expect(got[i]).toBeCloseTo(w, 5));

describe('keys', () => {
  it.each([
    [' Db ', 'C#', 7],
    ['Bb', 'A#', 10],
    ['C', 'C', 0],
    ['F', 'F', 11],
    ['H', 'H', -1],
    [null, '', -1],
  ])('%j normalises to %j at circle index %i', (key, norm, index) => {
    expect(normalizeKey(key)).toBe(norm);
    expect(keyIndex(key)).toBe(index);
  });

  it.each([
    ['A', 'minor', '8A'],
    ['A', 'MINOR', '8A'],
    ['C', 'major', '8B'],
    ['B', 'major', '1B'],
    ['Gb', 'major', '2B'],
    ['G#', 'minor', '1A'],
    ['C', null, '8B'],
    ['X', 'minor', ''],
  ])('Camelot of %s %s is %j', (key, scale, code) => expect(camelot(key, scale)).toBe(code));

  it.each([
    ['8A', ['8A', '8B', '9A', '7A']],
    ['1B', ['1B', '1A', '2B', '12B']],
    ['12A', ['12A', '12B', '1A', '11A']],
    ['', []],
  ])('codes compatible with %j', (code, want) => expect([...compatibleCodes(code)].sort()).toEqual([...want].sort()));

  it('colours keys by their circle place and gives a grey to none', () => {
    expect(keyColor('C')).toBe('rgb(219, 87, 87)');
    expect(keyColor('G')).toBe('rgb(219, 153, 87)');
    expect(keyColor('Db')).toBe(keyColor('C#'));
    expect(keyColor('')).toBe('#666');
  });
});

describe('galaxy filters and selection steps', () => {
  const cases: [string, Partial<ExplorePoint>, string[], string[], boolean][] = [
    ['no filters', {}, [], [], true],
    ['untagged point in the Untagged category', { category: '' }, ['Untagged'], [], true],
    ['other category', { category: 'Drum' }, ['Bass'], [], false],
    ['flat key matches its sharp', { key: 'Eb' }, [], ['D#'], true],
    ['keyless point with a key active', { key: null }, [], ['C'], false],
  ];
  it.each(cases)('%s', (_n, p, cats, keys, want) => expect(passes(pt(p), new Set(cats), new Set(keys))).toBe(want));
});

describe('galaxy layouts', () => {
  it('golden-angle rule: one item at the origin, the first at the top, the last at the bottom', () => {
    expect(goldenOffset(0, 1, 0.82)).toEqual([0, 0, 0]);
    expect(goldenOffset(1, 3, 0)).toEqual([0, 0, 0]);
    near(goldenOffset(0, 3, 1), [1 * 0, 1, 0]);
    near(goldenOffset(2, 3, 1), [0, -1, 0]);
    const [x, y, z] = goldenOffset(1, 3, 2);
    expect(y).toBeCloseTo(0);
    expect(Math.hypot(x, z)).toBeCloseTo(2);
  });

  it.each([
    [{ key: 'A', scale: 'minor', bpm: 120 }, 'Am|110-130'],
    [{ key: 'Bb', scale: 'major', bpm: 89.9 }, 'A#M|<90'],
    [{ key: 'C', scale: null, bpm: 170 }, 'CM|170+'],
    [{ key: null, bpm: 0 }, 'none|no-bpm'],
    [{ key: '', bpm: null }, 'none|no-bpm'],
    [{ key: 'E', scale: 'minor', bpm: 150 }, 'Em|150-170'],
  ])('key-and-tempo cluster of %j is %s', (p, want) => expect(keyBpmCluster(pt(p as Partial<ExplorePoint>))).toBe(want));

  it('pca scales the learned position to world units; feature axes swap the axis already in use', () => {
    const p = pt({ x: 0.5, y: -1, z: 0.25, fBright: 1, fBpm: 0.25, fDur: 0.75, fRms: 0, fZcr: 0.5 });
    near(layoutPositions([p], 'pca'), [20, -40, 10]);
    near(layoutPositions([p], 'fZcr'), [0, -20, 20]);
    near(layoutPositions([p], 'fBpm'), [-20, 40, 20]);
    near(layoutPositions([p], 'fDur'), [20, -20, -40]);
  });

  it('harmonic: a key from the name without confidence sits on the outer radius of its scale', () => {
    const major = pt({ key: 'C', scale: 'major', keySource: 'name', bpm: 200 });
    near(layoutPositions([major], 'harmonic'), [0.92 * 40, 40, 0]);
    const minor = pt({ key: 'A', scale: 'minor', keyConf: 2, bpm: 60 });
    const a = (3 / 12) * 2 * Math.PI;
    near(layoutPositions([minor], 'harmonic'), [Math.cos(a) * 0.55 * 40, -40, Math.sin(a) * 0.55 * 40]);
    const unsure = pt({ key: 'C', scale: 'major', bpm: null });
    near(layoutPositions([unsure], 'harmonic'), [0.92 * 0.7 * 40, 0, 0]);
    const keyless = pt({ id: 20, key: null, bpm: 130 });
    near(layoutPositions([keyless], 'harmonic'), [((20 % 13) / 13 - 0.5) * 0.25 * 40, 0, ((20 % 7) / 7 - 0.5) * 0.25 * 40]);
  });

  it('keyBpm: with a single cluster every point gathers around the origin', () => {
    const pts = [pt({ key: 'C', bpm: 120, x: 1, y: 1, z: 1 }), pt({ key: 'C', bpm: 125, x: -1, y: 0, z: 0 })];
    near(layoutPositions(pts, 'keyBpm'), [5.6, 5.6, 5.6, -5.6, 0, 0]);
  });

  it('category: categories in map order on the sphere, sub-categories around them', () => {
    const cats: ExploreData['categories'] = [
      { id: 1, name: 'Drum', color: '', count: 2 },
      { id: 2, name: 'Bass', color: '', count: 1 },
    ];
    const pts = [pt({ category: 'Drum', subcategory: 'kick' }), pt({ category: 'Drum', subcategory: 'snare' }), pt({ category: 'Bass' })];
    const pos = layoutPositions(pts, 'category', cats);
    near(pos.slice(6), [0, -0.82 * 40, 0]);
    // kick and snare sit 0.34 either side of Drum's centre (0, 0.82, 0)
    near(pos.slice(0, 3), [0, (0.82 + 0.34) * 40, 0]);
    near(pos.slice(3, 6), [0, (0.82 - 0.34) * 40, 0]);
  });
});

describe('galaxy colours and sizes', () => {
  it.each([
    ['key without a key', { key: null }, 'key', [0.4, 0.4, 0.45]],
    ['loop', { isLoop: true }, 'loop', [0.31, 0.8, 0.77]],
    ['one-shot', { isLoop: false }, 'loop', [0.49, 0.61, 1]],
    ['favourite', { favorite: true }, 'favorite', [1, 0.72, 0.15]],
    ['untagged category', { category: '' }, 'category', [0.32, 0.32, 0.36]],
    ['valid short hex', { category: 'Drum', categoryColor: '#f80' }, 'category', [1, 0x88 / 255, 0]],
    ['brightness 0 is blue', { fBright: -3 }, 'brightness', [0.235, 0.445, 0.865]],
    ['bpm 1 is red', { fBpm: 1 }, 'bpm', [0.865, 0.235, 0.235]],
  ] as const)('%s', (_n, p, by, want) => near(pointRgb(pt(p as Partial<ExplorePoint>), by), [...want]));

  it('an invalid colour falls back to the unsigned name hash', () => {
    expect(nameHash('Drum')).toBe(2139078);
    // long names wrap modulo 2^32 and stay unsigned
    const long = 'Field recording ambience';
    let ref = 0n;
    for (const ch of long) ref = (ref * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n;
    expect(nameHash(long)).toBe(Number(ref));
    const c = pointRgb(pt({ category: 'Drum', categoryColor: 'red' }), 'category');
    const again = pointRgb(pt({ category: 'Drum', categoryColor: '#12345' }), 'category');
    expect(c).toEqual(again);
  });

  it('dims points outside the highlighted set to 18%', () => {
    const pts = [pt({ id: 1, favorite: true }), pt({ id: 2, favorite: true })];
    near(pointColors(pts, 'favorite', new Set([2])), [0.18, 0.72 * 0.18, 0.15 * 0.18, 1, 0.72, 0.15]);
  });

  it.each([
    ['uniform', {}, 1],
    ['rms', { fRms: 1 }, 2.3],
    ['duration', { fDur: 0.5 }, 1.4],
    ['bpm', { fBpm: 2 }, 2],
  ] as const)('size %s', (by, p, want) => expect(sizeFactor(pt(p as Partial<ExplorePoint>), by)).toBeCloseTo(want));
});

describe('galaxy picking and box selection', () => {
  // An orthographic-like matrix: x and y map straight to clip space, w = 1, z passes through.
  const m = [1 / 40, 0, 0, 0, 0, 1 / 40, 0, 0, 0, 0, 1 / 100, 0, 0, 0, 0, 1];
  const positions = Float32Array.from([0, 0, 0, 20, 20, 0, -40, -40, 0, 0, 0, 500]);
  const pr = project(positions, m, 200, 100);

  it('projects to pixels with y downwards and flags points outside the depth range', () => {
    near([pr.x[0], pr.y[0], pr.x[1], pr.y[1], pr.x[2], pr.y[2]], [100, 50, 150, 25, 0, 100]);
    expect([...pr.front]).toEqual([1, 1, 1, 0]);
  });

  it('picks the nearest point within its radius and nothing farther', () => {
    expect(pickNearest(pr, 103, 50, () => 5)).toBe(0);
    expect(pickNearest(pr, 148, 27, () => 5)).toBe(1);
    expect(pickNearest(pr, 120, 40, () => 5)).toBe(-1);
    // the point behind the camera's range is never hovered, though it covers the pointer
    expect(pickNearest(pr, 100, 50, (i) => (i === 3 ? 50 : 0))).toBe(0);
  });

  it('selects the points inside a rectangle dragged in any direction; a tiny one is a click', () => {
    expect(pointsInBox(pr, boxOf(160, 0, 90, 60))).toEqual([0, 1]);
    expect(pointsInBox(pr, boxOf(0, 0, 200, 100))).toEqual([0, 1, 2]);
    expect(isTinyBox(boxOf(10, 10, 13, 13))).toBe(true);
    expect(isTinyBox(boxOf(10, 10, 10, 15))).toBe(false);
  });
});
