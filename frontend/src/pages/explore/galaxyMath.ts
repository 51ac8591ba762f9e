// The galaxy's pure rules: which points pass the legend filters, where each
// layout puts a point, its colour and size, and the screen-space maths of
// hovering and box selection. Everything here works on flat arrays so that
// 8000 points cost one pass.
import type { CategorySlice, ExplorePoint } from '../../api/records';
import { hsl, isMinor, keyIndex, keyRgb, normalizeKey } from './keys';

export type Layout = 'pca' | 'category' | 'harmonic' | 'keyBpm' | 'fBright' | 'fBpm' | 'fDur' | 'fRms' | 'fZcr' | 'fAttack';
export type ColorBy = 'key' | 'category' | 'brightness' | 'bpm' | 'loop' | 'favorite';
export type SizeBy = 'uniform' | 'rms' | 'duration' | 'bpm';
type Feature = 'fBright' | 'fBpm' | 'fDur' | 'fRms' | 'fZcr' | 'fAttack';

export const layouts: [Layout, string][] = [
  ['pca', 'PCA (learned layout)'],
  ['category', 'Taxonomy clusters (tags)'],
  ['harmonic', 'Harmonic wheel (key × BPM)'],
  ['keyBpm', 'Key + BPM clusters'],
  ['fBright', 'Brightness axis'],
  ['fBpm', 'BPM axis'],
  ['fDur', 'Duration axis'],
  ['fRms', 'Loudness axis'],
  ['fZcr', 'Noisiness axis'],
  ['fAttack', 'Attack axis'],
];

export const colorings: [ColorBy, string][] = [
  ['key', 'Musical key'],
  ['category', 'Category / tag'],
  ['brightness', 'Brightness'],
  ['bpm', 'BPM'],
  ['loop', 'Loop / one-shot'],
  ['favorite', 'Favorites'],
];

export const sizings: [SizeBy, string][] = [
  ['uniform', 'Uniform'],
  ['rms', 'Loudness'],
  ['duration', 'Duration'],
  ['bpm', 'BPM'],
];

export const WORLD_SCALE = 40;
export const POINT_SIZE = 1.4;
export const DIM = 0.18;
export const UNTAGGED = 'Untagged';

export const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);
export const categoryOf = (p: Pick<ExplorePoint, 'category'>) => p.category || UNTAGGED;

/** Whether a point passes the active categories and keys (an empty set lets every point through). */
export function passes(p: ExplorePoint, categories: ReadonlySet<string>, keys: ReadonlySet<string>): boolean {
  if (categories.size > 0 && !categories.has(categoryOf(p))) return false;
  if (keys.size > 0 && !keys.has(normalizeKey(p.key))) return false;
  return true;
}

type Vec3 = [number, number, number];

/** Item i of n spread over a sphere of radius r by the golden angle; the origin for one item. */
export function goldenOffset(i: number, n: number, r: number): Vec3 {
  if (n <= 1 || r === 0) return [0, 0, 0];
  const y = 1 - (2 * i) / (n - 1);
  const ring = Math.sqrt(Math.max(0, 1 - y * y));
  const theta = i * Math.PI * (3 - Math.sqrt(5));
  return [Math.cos(theta) * ring * r, y * r, Math.sin(theta) * ring * r];
}

const tempoBands: [number, string][] = [
  [90, '<90'],
  [110, '90-110'],
  [130, '110-130'],
  [150, '130-150'],
  [170, '150-170'],
];

/** The key-and-tempo cluster of a point ("Am|110-130", "none|no-bpm"). */
export function keyBpmCluster(p: Pick<ExplorePoint, 'key' | 'scale' | 'bpm'>): string {
  const key = normalizeKey(p.key);
  const mode = key ? (isMinor(p.scale) ? 'm' : 'M') : '';
  let band = 'no-bpm';
  if (p.bpm && p.bpm > 0) band = tempoBands.find(([upper]) => p.bpm! < upper)?.[1] ?? '170+';
  return `${key || 'none'}${mode}|${band}`;
}

const f = (v: number) => 2 * v - 1;
const add = (a: Vec3, b: Vec3, s: number): Vec3 => [a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s];

function harmonicPosition(p: ExplorePoint): Vec3 {
  const height = p.bpm ? 2 * clamp01((p.bpm - 60) / (200 - 60)) - 1 : 0;
  const i = keyIndex(p.key);
  if (i < 0) return [((p.id % 13) / 13 - 0.5) * 0.25, height, ((p.id % 7) / 7 - 0.5) * 0.25];
  const w = p.keySource === 'name' ? 1 : p.keyConf !== null ? clamp01(p.keyConf) : 0.5;
  const radius = (isMinor(p.scale) ? 0.55 : 0.92) * (0.4 + 0.6 * w);
  const angle = (i / 12) * 2 * Math.PI;
  return [Math.cos(angle) * radius, height, Math.sin(angle) * radius];
}

function clusterCentres(names: Iterable<string>, radius: number): Map<string, Vec3> {
  const sorted = [...new Set(names)].sort();
  return new Map(sorted.map((n, i) => [n, goldenOffset(i, sorted.length, radius)]));
}

/** The centres of the "category" layout: categories in map order, their sub-categories around them. */
export function categoryCentres(points: readonly ExplorePoint[], categories: readonly CategorySlice[]) {
  const centres = new Map<string, Vec3>();
  categories.forEach((c, i) => centres.set(c.name, goldenOffset(i, categories.length, 0.82)));
  const subs = new Map<string, Set<string>>();
  for (const p of points) {
    if (!p.subcategory) continue;
    const set = subs.get(categoryOf(p)) ?? new Set<string>();
    set.add(p.subcategory);
    subs.set(categoryOf(p), set);
  }
  const subCentres = new Map<string, Map<string, Vec3>>();
  for (const [cat, names] of subs) {
    const centre = centres.get(cat) ?? [0, 0, 0];
    const around = clusterCentres(names, 0.34);
    for (const [n, off] of around) around.set(n, add(centre, off, 1));
    subCentres.set(cat, around);
  }
  return { centres, subCentres };
}

/**
 * World positions (x, y, z per point, in −40..40) of the points under a layout.
 * Cluster centres come from `all` so that filtering does not move the clusters.
 */
export function layoutPositions(
  points: readonly ExplorePoint[],
  layout: Layout,
  categories: readonly CategorySlice[] = [],
  all: readonly ExplorePoint[] = points,
): Float32Array {
  const out = new Float32Array(points.length * 3);
  let place: (p: ExplorePoint) => Vec3;
  switch (layout) {
    case 'pca':
      place = (p) => [p.x, p.y, p.z];
      break;
    case 'harmonic':
      place = harmonicPosition;
      break;
    case 'keyBpm': {
      const centres = clusterCentres(all.map(keyBpmCluster), 0.82);
      place = (p) => add(centres.get(keyBpmCluster(p)) ?? [0, 0, 0], [p.x, p.y, p.z], 0.14);
      break;
    }
    case 'category': {
      const { centres, subCentres } = categoryCentres(all, categories);
      place = (p) => {
        const cat = categoryOf(p);
        const centre = (p.subcategory && subCentres.get(cat)?.get(p.subcategory)) || centres.get(cat) || [0, 0, 0];
        return add(centre, [p.x, p.y, p.z], 0.14);
      };
      break;
    }
    default: {
      const axis: Feature = layout;
      place = (p) => [f(p[axis]), f(axis === 'fBpm' ? p.fBright : p.fBpm), f(axis === 'fDur' ? p.fRms : p.fDur)];
    }
  }
  points.forEach((p, i) => {
    const v = place(p);
    out[i * 3] = v[0] * WORLD_SCALE;
    out[i * 3 + 1] = v[1] * WORLD_SCALE;
    out[i * 3 + 2] = v[2] * WORLD_SCALE;
  });
  return out;
}

/** The unsigned 32-bit hash of a name over its UTF-16 units (h × 31 + unit). */
export function nameHash(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) >>> 0;
  return h;
}

/** A "#rgb" or "#rrggbb" text as 0..1 components; null for anything else. */
export function parseHex(text: string): Vec3 | null {
  const m = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(text);
  if (!m) return null;
  const hex = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as Vec3;
}

const GREY: Vec3 = [0.32, 0.32, 0.36];

/** A category's colour: its own when valid, else one made from its name; grey for untagged points. */
export function categoryRgb(name: string, color: string): Vec3 {
  if (name === UNTAGGED || name === '') return GREY;
  return parseHex(color) ?? hsl(nameHash(name) % 360, 0.6, 0.58);
}

/** The colour of a point (0..1 components) under a colouring. */
export function pointRgb(p: ExplorePoint, by: ColorBy): Vec3 {
  switch (by) {
    case 'key':
      return keyRgb(p.key);
    case 'brightness':
    case 'bpm':
      return hsl(220 - clamp01(by === 'bpm' ? p.fBpm : p.fBright) * 220, 0.7, 0.55);
    case 'loop':
      return p.isLoop ? [0.31, 0.8, 0.77] : [0.49, 0.61, 1];
    case 'favorite':
      return p.favorite ? [1, 0.72, 0.15] : GREY;
    case 'category':
      return categoryRgb(categoryOf(p), p.categoryColor);
  }
}

/** The points' colours; outside a highlighted set they are dimmed to 18%. */
export function pointColors(points: readonly ExplorePoint[], by: ColorBy, highlighted: ReadonlySet<number> | null): Float32Array {
  const out = new Float32Array(points.length * 3);
  points.forEach((p, i) => {
    const c = pointRgb(p, by);
    const k = highlighted && !highlighted.has(p.id) ? DIM : 1;
    out[i * 3] = c[0] * k;
    out[i * 3 + 1] = c[1] * k;
    out[i * 3 + 2] = c[2] * k;
  });
  return out;
}

/** The size factor of a point under a sizing (1 for uniform). */
export function sizeFactor(p: ExplorePoint, by: SizeBy): number {
  switch (by) {
    case 'uniform':
      return 1;
    case 'rms':
      return 0.5 + clamp01(p.fRms) * 1.8;
    case 'duration':
      return 0.5 + clamp01(p.fDur) * 1.8;
    case 'bpm':
      return 0.5 + clamp01(p.fBpm) * 1.5;
  }
}

export function pointSizes(points: readonly ExplorePoint[], by: SizeBy): Float32Array {
  return Float32Array.from(points, (p) => POINT_SIZE * sizeFactor(p, by));
}

/** Points projected to the screen: pixel x and y, whether in front of the camera, clip depth. */
export interface Projection {
  x: Float32Array;
  y: Float32Array;
  w: Float32Array;
  front: Uint8Array;
}

/**
 * Projects world positions through a view-projection matrix (column-major, as
 * three.js keeps it) onto a width × height viewport, y growing downwards.
 */
export function project(positions: Float32Array, m: ArrayLike<number>, width: number, height: number): Projection {
  const n = positions.length / 3;
  const out: Projection = { x: new Float32Array(n), y: new Float32Array(n), w: new Float32Array(n), front: new Uint8Array(n) };
  for (let i = 0; i < n; i++) {
    const px = positions[i * 3];
    const py = positions[i * 3 + 1];
    const pz = positions[i * 3 + 2];
    const cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
    const cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
    const cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
    const cw = m[3] * px + m[7] * py + m[11] * pz + m[15];
    out.w[i] = cw;
    if (cw <= 0) continue;
    const nz = cz / cw;
    out.front[i] = nz >= -1 && nz <= 1 ? 1 : 0;
    out.x[i] = ((cx / cw + 1) / 2) * width;
    out.y[i] = ((1 - cy / cw) / 2) * height;
  }
  return out;
}

/**
 * The index of the point under the pointer: the nearest in front of the camera
 * whose drawn sprite covers the pointer; −1 for none. `radius` gives a point's
 * radius in pixels from its clip depth.
 */
export function pickNearest(pr: Projection, x: number, y: number, radius: (i: number, w: number) => number): number {
  let best = -1;
  let bestD = Infinity;
  for (let i = 0; i < pr.x.length; i++) {
    if (!pr.front[i]) continue;
    const dx = pr.x[i] - x;
    const dy = pr.y[i] - y;
    const d = dx * dx + dy * dy;
    const r = radius(i, pr.w[i]);
    if (d <= r * r && (d < bestD || (d === bestD && pr.w[i] < pr.w[best]))) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The rectangle spanned by two corners, in any order. */
export function boxOf(ax: number, ay: number, bx: number, by: number): Box {
  return { x0: Math.min(ax, bx), y0: Math.min(ay, by), x1: Math.max(ax, bx), y1: Math.max(ay, by) };
}

/** A rectangle under 4 px in both directions is a click: it clears the highlighted set. */
export const isTinyBox = (b: Box) => b.x1 - b.x0 < 4 && b.y1 - b.y0 < 4;

/** Indexes of the projected points inside the rectangle and in front of the camera. */
export function pointsInBox(pr: Projection, b: Box): number[] {
  const out: number[] = [];
  for (let i = 0; i < pr.x.length; i++) {
    if (pr.front[i] && pr.x[i] >= b.x0 && pr.x[i] <= b.x1 && pr.y[i] >= b.y0 && pr.y[i] <= b.y1) out.push(i);
  }
  return out;
}

