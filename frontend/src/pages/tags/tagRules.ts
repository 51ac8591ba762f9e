// The Tags page's rules: tag sources and their colours, the cloud's sizes and
// tooltips, the list's groups, and the texts around the picked items.
import type { LibraryMode, TagStat } from '../../api/records';
import { dimensionOf } from '../../library/taxonomy';

export type View = 'cloud' | 'list' | 'charts';
export type Grouping = 'group' | 'source' | 'none';
export type Coloring = 'dimension' | 'source';
export type TagMode = 'all' | 'any';

const sources: Record<string, { label: string; color: string }> = {
  ai: { label: 'AI-generated', color: '#ce93d8' },
  auto: { label: 'Auto (heuristic)', color: '#4fc3f7' },
  manual: { label: 'Manual', color: '#81c784' },
  ucs: { label: 'UCS', color: '#ffb74d' },
};
const OTHER_SOURCE_COLOR = '#90a4ae';

/** The order of the sources in the charts. */
export const sourceOrder = ['manual', 'ai', 'auto', 'ucs'] as const;

export function sourceLabel(source: string): string {
  return sources[source]?.label ?? source;
}

export function sourceColor(source: string): string {
  return sources[source]?.color ?? OTHER_SOURCE_COLOR;
}

/** A tag's colour under a colouring. */
export function tagColor(tag: Pick<TagStat, 'group' | 'source'>, coloring: Coloring): string {
  return coloring === 'source' ? sourceColor(tag.source) : dimensionOf(tag.group).color;
}

/** The singular noun of an item of the mode. */
export function itemNoun(mode: LibraryMode): string {
  return mode === 'tracks' ? 'track' : mode === 'midi' ? 'MIDI file' : 'sample';
}

/** "1 sample", "3 samples". */
export function counted(n: number, noun: string): string {
  return `${n} ${noun}${n === 1 ? '' : 's'}`;
}

/** The tags whose name holds the trimmed search text, in any case; all for an empty search. */
export function searchTags<T extends Pick<TagStat, 'name'>>(tags: readonly T[], search: string): T[] {
  const q = search.trim().toLowerCase();
  return q ? tags.filter((t) => t.name.toLowerCase().includes(q)) : [...tags];
}

/** The tags that are used at all. */
export function usedTags<T extends Pick<TagStat, 'count'>>(tags: readonly T[]): T[] {
  return tags.filter((t) => t.count > 0);
}

export const MIN_FONT = 12;
const FONT_RANGE = 30;

/** The cloud's font size of a tag: from 12 px up to 42 px for the largest count, by square root. */
export function cloudFontSize(count: number, max: number): number {
  if (max <= 0) return MIN_FONT;
  return MIN_FONT + (FONT_RANGE * Math.sqrt(count)) / Math.sqrt(max);
}

export function cloudBold(count: number, max: number): boolean {
  return max > 0 && count >= 0.6 * max;
}

/** The cloud tooltip: count and noun, the dimension's label or the raw source, and the mean confidence when known. */
export function cloudTooltip(tag: Pick<TagStat, 'count' | 'group' | 'source' | 'avgConf'>, noun: string, coloring: Coloring): string {
  const what = coloring === 'source' ? tag.source : dimensionOf(tag.group).label;
  let text = `${counted(tag.count, noun)} · ${what}`;
  if (tag.avgConf > 0) text += ` · conf ${tag.avgConf.toFixed(2)}`;
  return text;
}

export interface TagGroup<T> {
  key: string;
  label: string;
  tags: T[];
}

/** The list view's groups: largest first, each group's tags by count, highest first. */
export function groupTags<T extends Pick<TagStat, 'group' | 'source' | 'count'>>(tags: readonly T[], grouping: Grouping): TagGroup<T>[] {
  const byCount = (a: T, b: T) => b.count - a.count;
  if (grouping === 'none') return [{ key: 'all', label: `All tags (${tags.length})`, tags: [...tags].sort(byCount) }];
  const groups = new Map<string, T[]>();
  for (const t of tags) {
    const key = grouping === 'source' ? t.source || 'manual' : t.group || 'ungrouped';
    groups.set(key, [...(groups.get(key) ?? []), t]);
  }
  const label = (key: string) => (grouping === 'source' ? sourceLabel(key) : dimensionOf(key).label);
  return [...groups.entries()]
    .map(([key, list]) => ({ key, label: `${label(key)} (${list.length})`, tags: [...list].sort(byCount) }))
    .sort((a, b) => b.tags.length - a.tags.length);
}

/** Adds the tag to the picks, or takes it out. */
export function togglePick(picked: readonly string[], name: string): string[] {
  return picked.includes(name) ? picked.filter((n) => n !== name) : [...picked, name];
}

/** The heading of the items pane. */
export function paneHeading(mode: LibraryMode, picked: readonly string[], n: number): string {
  const noun = itemNoun(mode);
  if (picked.length === 0) return `Select a tag to browse ${noun}s`;
  return `${n} ${noun}${n === 1 ? '' : 's'} matching ${picked.map((p) => `“${p}”`).join(' · ')}`;
}

/** The noun with a capital first letter and "s by taxonomy dimension". */
export function dimensionChartTitle(noun: string): string {
  return `${noun.charAt(0).toUpperCase()}${noun.slice(1)}s by taxonomy dimension`;
}
