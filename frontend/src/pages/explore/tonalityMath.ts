// The tonality tab's pure rules: the major/minor summary, the key wheel's
// merged slices and wedge geometry, and the key × tempo grid.
import type { KeyWheelSlice } from '../../api/records';
import { FIFTHS, camelot, isMinor, normalizeKey } from './keys';

/** What the summary needs of an item: samples, tracks and MIDI files all have these. */
export interface TonalItem {
  key: string | null;
  scale: string | null;
  bpm: number | null;
  keyConf: number | null;
  keySource: string;
}

export interface KeyCount {
  key: string;
  scale: 'major' | 'minor';
  count: number;
}

export interface TonalitySummary {
  total: number;
  major: number;
  minor: number;
  unkeyed: number;
  medianBpm: number;
  meanKeyConf: number | null;
  fromName: number;
  fromDsp: number;
  topKeys: KeyCount[];
}

const isKeyName = (k: string) => (FIFTHS as readonly string[]).includes(k);

export function tonalitySummary(items: readonly TonalItem[]): TonalitySummary {
  let major = 0;
  let minor = 0;
  let confSum = 0;
  let confN = 0;
  let fromName = 0;
  let fromDsp = 0;
  const pairs = new Map<string, KeyCount>();
  const tempos: number[] = [];
  for (const it of items) {
    if (it.bpm !== null && it.bpm > 0) tempos.push(it.bpm);
    const key = normalizeKey(it.key);
    if (!isKeyName(key)) continue;
    const scale = isMinor(it.scale) ? 'minor' : 'major';
    if (scale === 'minor') minor++;
    else major++;
    const id = `${key} ${scale}`;
    const pair = pairs.get(id) ?? { key, scale, count: 0 };
    pair.count++;
    pairs.set(id, pair);
    if (it.keyConf !== null) {
      confSum += it.keyConf;
      confN++;
    }
    if (it.keySource === 'name') fromName++;
    else if (it.keySource === 'dsp') fromDsp++;
  }
  tempos.sort((a, b) => a - b);
  // Array.prototype.sort is stable: equal counts keep their first appearance.
  const topKeys = [...pairs.values()].sort((a, b) => b.count - a.count).slice(0, 8);
  return {
    total: items.length,
    major,
    minor,
    unkeyed: items.length - major - minor,
    medianBpm: tempos.length ? tempos[Math.floor(tempos.length / 2)] : 0,
    meanKeyConf: confN ? confSum / confN : null,
    fromName,
    fromDsp,
    topKeys,
  };
}

/** A whole percentage of a part in a total (0 for an empty total). */
export const percent = (part: number, total: number) => (total > 0 ? Math.round((part / total) * 100) : 0);

export interface WheelKey {
  key: string;
  major: number;
  minor: number;
}

/** The wheel's twelve keys in circle-of-fifths order, slices of one normalised key added up; the scale maximum (at least 1). */
export function wheelKeys(slices: readonly KeyWheelSlice[]): { keys: WheelKey[]; max: number; empty: boolean } {
  const keys = FIFTHS.map((key) => ({ key, major: 0, minor: 0 }));
  for (const s of slices) {
    const i = (FIFTHS as readonly string[]).indexOf(normalizeKey(s.key));
    if (i < 0) continue;
    keys[i].major += s.major;
    keys[i].minor += s.minor;
  }
  const top = Math.max(0, ...keys.flatMap((k) => [k.major, k.minor]));
  return { keys, max: Math.max(1, top), empty: top === 0 };
}

/** The angles (radians, 0 at the right, clockwise on screen) owned by the key at circle index i: "C" centred at the top. */
export function wedgeAngles(i: number): [number, number] {
  const off = -Math.PI / 2 - Math.PI / 12;
  return [(i / 12) * 2 * Math.PI + off, ((i + 1) / 12) * 2 * Math.PI + off];
}

const pt = (cx: number, cy: number, r: number, a: number) => `${cx + r * Math.cos(a)} ${cy + r * Math.sin(a)}`;

/** An SVG path of a ring wedge between two radii and two angles. */
export function wedgePath(cx: number, cy: number, r0: number, r1: number, a0: number, a1: number): string {
  return [
    `M ${pt(cx, cy, r0, a0)}`,
    `L ${pt(cx, cy, r1, a0)}`,
    `A ${r1} ${r1} 0 0 1 ${pt(cx, cy, r1, a1)}`,
    `L ${pt(cx, cy, r0, a1)}`,
    `A ${r0} ${r0} 0 0 0 ${pt(cx, cy, r0, a0)}`,
    'Z',
  ].join(' ');
}

/** The Camelot codes a key shows on the wheel's rim: major, then minor. */
export const rimCodes = (key: string) => `${camelot(key, 'major')}/${camelot(key, 'minor')}`;

/** A tempo band: lower bound inclusive, upper exclusive; upper 0 means unbounded. */
export interface TempoBand {
  label: string;
  min: number;
  max: number;
}

export const sampleGridBands: TempoBand[] = [
  { label: '<80', min: 1, max: 80 },
  { label: '80', min: 80, max: 100 },
  { label: '100', min: 100, max: 120 },
  { label: '120', min: 120, max: 140 },
  { label: '140', min: 140, max: 160 },
  { label: '160', min: 160, max: 180 },
  { label: '180+', min: 180, max: 0 },
];

/** The band a tempo falls in; −1 for none (no tempo, or below the first band). */
export function bandIndex(bpm: number | null, bands: readonly TempoBand[]): number {
  if (bpm === null) return -1;
  return bands.findIndex((b) => bpm >= b.min && (b.max === 0 || bpm < b.max));
}

export interface KeyTempoGrid {
  /** Counts by circle index, then band index. */
  cells: number[][];
  max: number;
}

/** Counts of the items with a key and a tempo in a band, per key and band. */
export function keyTempoGrid(items: readonly Pick<TonalItem, 'key' | 'bpm'>[], bands: readonly TempoBand[]): KeyTempoGrid {
  const cells = FIFTHS.map(() => bands.map(() => 0));
  let max = 0;
  for (const it of items) {
    const k = (FIFTHS as readonly string[]).indexOf(normalizeKey(it.key));
    const b = bandIndex(it.bpm, bands);
    if (k < 0 || b < 0) continue;
    max = Math.max(max, ++cells[k][b]);
  }
  return { cells, max };
}
