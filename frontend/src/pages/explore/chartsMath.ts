// The pure rules of the dashboard, taxonomy and insights tabs.
import type { Bucket, ExplorePoint, FeatureCorrelation, LibraryStats, TagStats } from '../../api/records';
import { UNTAGGED } from './galaxyMath';
import { percent, type TempoBand } from './tonalityMath';

export const chartPalette = ['#7c9cff', '#4ecdc4', '#ffb74d', '#ba68c8', '#81c784', '#f06292', '#4fc3f7', '#fff176'];

/** A total duration: whole seconds below a minute, minutes below an hour, else hours (one decimal). */
export function totalDurationText(sec: number): string {
  if (sec < 60) return `${Math.round(sec)}s`;
  if (sec < 3600) return `${(sec / 60).toFixed(1)}m`;
  return `${(sec / 3600).toFixed(1)}h`;
}

export interface StatCard {
  caption: string;
  value: string;
  hint?: string;
}

const grouped = (n: number) => n.toLocaleString();

export function dashboardCards(s: LibraryStats): StatCard[] {
  return [
    { caption: 'Total samples', value: grouped(s.total), hint: `${s.folders} folders` },
    { caption: 'Analyzed', value: `${percent(s.analyzed, s.total)}%`, hint: `${s.pendingAnalysis} pending` },
    { caption: 'Tagged', value: `${percent(s.tagged, s.total)}%`, hint: `${s.untagged} untagged` },
    { caption: 'Total duration', value: totalDurationText(s.totalDuration) },
    { caption: 'Loops / one-shots', value: `${s.loops} / ${s.oneShots}` },
    { caption: 'Duplicate groups', value: grouped(s.duplicateGroups), hint: 'same content hash' },
  ];
}

/** The last non-empty "/"-segment of a folder path (the path itself when it has none). */
export function folderLabel(path: string): string {
  const parts = path.split('/').filter(Boolean);
  return parts.length ? parts[parts.length - 1] : path;
}

/** The first 12 folders, labelled by their last segment. */
export const topFolders = (perFolder: readonly Bucket[]) =>
  perFolder.slice(0, 12).map((b) => ({ label: folderLabel(b.label), path: b.label, count: b.count }));

export interface TreeCell {
  name: string;
  color: string;
  size: number;
  category: string;
  children?: TreeCell[];
}

const DEFAULT_CATEGORY_COLOR = '#607d8b';

/** The points grouped by category, then sub-category: largest first at both levels. */
export function taxonomyTree(points: readonly ExplorePoint[]): TreeCell[] {
  const cats = new Map<string, { color: string; subs: Map<string, number>; total: number }>();
  for (const p of points) {
    const name = p.category || UNTAGGED;
    let c = cats.get(name);
    if (!c) {
      c = { color: p.categoryColor || DEFAULT_CATEGORY_COLOR, subs: new Map(), total: 0 };
      cats.set(name, c);
    }
    const sub = p.subcategory || name;
    c.subs.set(sub, (c.subs.get(sub) ?? 0) + 1);
    c.total++;
  }
  return [...cats.entries()]
    .sort((a, b) => b[1].total - a[1].total)
    .map(([name, c]) => ({
      name,
      color: c.color,
      size: c.total,
      category: name,
      children: [...c.subs.entries()]
        .sort((a, b) => b[1] - a[1])
        .map(([sub, n]) => ({ name: sub, color: c.color, size: n, category: name })),
    }));
}

export interface Dimension {
  name: string;
  label: string;
  color: string;
}

export const dimensions: Dimension[] = [
  { name: 'category', label: 'Category', color: '#ef5350' },
  { name: 'genre', label: 'Genre', color: '#ffd54f' },
  { name: 'character', label: 'Character', color: '#e57373' },
  { name: 'mood', label: 'Mood', color: '#f06292' },
  { name: 'effect', label: 'Effects', color: '#64b5f6' },
  { name: 'technique', label: 'Playing Techniques', color: '#4fc3f7' },
  { name: 'structure', label: 'Song Structure', color: '#81c784' },
  { name: 'gear', label: 'Gear', color: '#ba68c8' },
  { name: 'type', label: 'Type', color: '#a1887f' },
];

export const descriptive: Dimension = { name: 'descriptive', label: 'Descriptive', color: '#90a4ae' };

/** The dimension a tag group belongs to; any unknown group is descriptive. */
export const dimensionOf = (group: string) => dimensions.find((d) => d.name === group) ?? descriptive;

/** The tags of one dimension, highest count first, at most 8. */
export function dimensionTags(stats: TagStats, dim: Dimension): { name: string; count: number }[] {
  return stats.tags
    .filter((t) => dimensionOf(t.group).name === dim.name)
    .sort((a, b) => b.count - a.count)
    .slice(0, 8)
    .map((t) => ({ name: t.name, count: t.count }));
}

export const insightBands: TempoBand[] = [
  { label: '<80', min: 1, max: 80 },
  { label: '80–100', min: 80, max: 100 },
  { label: '100–120', min: 100, max: 120 },
  { label: '120–140', min: 120, max: 140 },
  { label: '140–160', min: 140, max: 160 },
  { label: '160–180', min: 160, max: 180 },
  { label: '180+', min: 180, max: 0 },
];

/** Counts of the tempos in each band. */
export function tempoHistogram(points: readonly Pick<ExplorePoint, 'bpm'>[], bands: readonly TempoBand[]) {
  const counts = bands.map((b) => ({ ...b, count: 0 }));
  for (const p of points) {
    if (p.bpm === null || p.bpm <= 0) continue;
    const b = counts.find((c) => p.bpm! >= c.min && (c.max === 0 || p.bpm! < c.max));
    if (b) b.count++;
  }
  return counts;
}

/** Ten bins of 0..1 ("0%" … "90%"); values are clamped, so 1.0 falls into the last. */
export function featureHistogram(values: readonly number[]) {
  const bins = Array.from({ length: 10 }, (_, i) => ({ label: `${i * 10}%`, count: 0 }));
  for (const v of values) {
    const c = Math.min(0.9999, Math.max(0, v));
    bins[Math.floor(c * 10)].count++;
  }
  return bins;
}

export const correlationFeatures: [string, string][] = [
  ['brightness', 'Bright'],
  ['bpm', 'BPM'],
  ['rms', 'Loud'],
  ['zcr', 'Noise'],
  ['attack', 'Attack'],
  ['duration', 'Dur'],
];

/** The six-by-six matrix of r, taking each pair in either order; 0 where the map has none. */
export function correlationMatrix(list: readonly FeatureCorrelation[]): number[][] {
  const r = new Map<string, number>();
  for (const c of list) {
    r.set(`${c.a}|${c.b}`, c.r);
    r.set(`${c.b}|${c.a}`, c.r);
  }
  return correlationFeatures.map(([a]) => correlationFeatures.map(([b]) => r.get(`${a}|${b}`) ?? 0));
}

/** A matrix cell's fill: blue for positive, pink for negative, stronger with |r|. */
export function correlationFill(r: number): string {
  const alpha = 0.15 + 0.85 * Math.min(1, Math.abs(r));
  return r >= 0 ? `rgba(124,156,255, ${alpha})` : `rgba(240,98,146, ${alpha})`;
}
