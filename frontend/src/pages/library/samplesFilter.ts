// The samples view's own rules: the page filter and how it becomes a list
// request, the folder sort, the tag toggle and tree pruning, chips and ranks.
import type { Folder, PathNode, SampleFilter, TagNode } from '../../api/records';
import { baseName } from '../../library/format';
import type { FolderSort } from '../../frame/storage';

export const PAGE_SIZE = 500;
export const MAX_ID_LIST = 5000;
export const UNRANKED = 1_000_000_000;

export type LoopMode = 'all' | 'loop' | 'oneshot';
export type MatchMode = 'all' | 'any';

export interface PageFilter {
  key: string;
  scale: string;
  bpmMin: number;
  bpmMax: number;
  durMin: number;
  durMax: number;
  loopMode: LoopMode;
  favoritesOnly: boolean;
  tags: string[];
  tagMode: MatchMode;
  pathSegments: string[];
  pathMode: MatchMode;
}

export const defaultFilter: PageFilter = {
  key: '',
  scale: '',
  bpmMin: 0,
  bpmMax: 0,
  durMin: 0,
  durMax: 0,
  loopMode: 'all',
  favoritesOnly: false,
  tags: [],
  tagMode: 'all',
  pathSegments: [],
  pathMode: 'all',
};

export function filterActive(f: PageFilter): boolean {
  return (
    f.key !== '' ||
    f.scale !== '' ||
    f.bpmMin !== 0 ||
    f.bpmMax !== 0 ||
    f.durMin !== 0 ||
    f.durMax !== 0 ||
    f.loopMode !== 'all' ||
    f.favoritesOnly ||
    f.tags.length > 0 ||
    f.pathSegments.length > 0
  );
}

/** The filter's part of a sample request. */
export function filterToRequest(f: PageFilter): Partial<SampleFilter> {
  return {
    key: f.key,
    scale: f.scale,
    bpmMin: f.bpmMin,
    bpmMax: f.bpmMax,
    durationMin: f.durMin,
    durationMax: f.durMax,
    loopOnly: f.loopMode === 'loop',
    oneShotOnly: f.loopMode === 'oneshot',
    favoritesOnly: f.favoritesOnly,
    tags: f.tags,
    tagMode: f.tagMode,
    pathSegments: f.pathSegments,
    pathMode: f.pathMode,
  };
}

export interface ListState {
  folderId: number;
  search: string;
  sortBy: string;
  sortDir: string;
  filter: PageFilter;
  /** The similar result's ids, else the navigation ids, else null. */
  ids: number[] | null;
}

/** The `ListSamples` request of one page. */
export function listRequest(s: ListState, offset: number): Partial<SampleFilter> {
  const req: Partial<SampleFilter> = {
    folderId: s.folderId,
    search: s.search,
    sortBy: s.sortBy,
    sortDir: s.sortDir,
    ...filterToRequest(s.filter),
    offset,
    limit: s.ids ? Math.min(s.ids.length, MAX_ID_LIST) : PAGE_SIZE,
  };
  if (s.ids) req.ids = s.ids;
  return req;
}

/** Whether another page may follow a reply. */
export function moreAvailable(s: ListState, replyLength: number): boolean {
  return s.ids === null && replyLength === PAGE_SIZE;
}

/** Rows ordered by their rank in a similar result; unranked rows last, the order otherwise kept. */
export function orderByRank<R extends { id: number }>(rows: readonly R[], rank: ReadonlyMap<number, number>): R[] {
  return rows
    .map((r, i) => ({ r, i, k: rank.get(r.id) ?? UNRANKED }))
    .sort((a, b) => a.k - b.k || a.i - b.i)
    .map((x) => x.r);
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export const folderSortLabels: Record<FolderSort, string> = {
  'name-asc': 'Name: A to Z',
  'name-desc': 'Name: Z to A',
  'size-desc': 'Size: Largest first',
  'size-asc': 'Size: Smallest first',
  'birth-desc': 'Created: Newest first',
  'birth-asc': 'Created: Oldest first',
};

type SortableFolder = Pick<Folder, 'path' | 'sizeBytes' | 'birthAt'>;

/** Folders in the chosen order; ties by the natural order of their whole paths. */
export function sortFolders<F extends SortableFolder>(folders: readonly F[], sort: FolderSort): F[] {
  const [field, dir] = sort.split('-') as ['name' | 'size' | 'birth', 'asc' | 'desc'];
  const sign = dir === 'desc' ? -1 : 1;
  const cmp = (a: F, b: F): number => {
    if (field === 'birth') {
      const ha = a.birthAt !== null && a.birthAt !== undefined;
      const hb = b.birthAt !== null && b.birthAt !== undefined;
      // Folders with a creation time come first in both directions.
      if (ha !== hb) return ha ? -1 : 1;
      if (!ha) return 0;
      return sign * ((a.birthAt as number) - (b.birthAt as number));
    }
    if (field === 'size') return sign * (a.sizeBytes - b.sizeBytes);
    return sign * collator.compare(baseName(a.path), baseName(b.path));
  };
  return [...folders].sort((a, b) => cmp(a, b) || collator.compare(a.path, b.path));
}

/** A tag click: with multi-select the tag is toggled; without, it becomes the only tag or clears the only one. */
export function toggleTag(tags: readonly string[], tag: string, multi: boolean): string[] {
  if (multi) return tags.includes(tag) ? tags.filter((t) => t !== tag) : [...tags, tag];
  return tags.length === 1 && tags[0] === tag ? [] : [tag];
}

export function toggleIn(list: readonly string[], item: string): string[] {
  return list.includes(item) ? list.filter((x) => x !== item) : [...list, item];
}

export type TagKind = 'all' | 'category' | 'common' | 'auto' | 'user';

/** Root nodes of the kind (a node without a kind is "user"), pruned to nodes with a count or a kept child. */
export function pruneTagTree(nodes: readonly TagNode[], kind: TagKind): TagNode[] {
  const roots = kind === 'all' ? nodes : nodes.filter((n) => (n.kind || 'user') === kind);
  const prune = (list: readonly TagNode[]): TagNode[] =>
    list.flatMap((n) => {
      const children = prune(n.children ?? []);
      return n.rollupCount > 0 || children.length > 0 ? [{ ...n, children }] : [];
    });
  return prune(roots);
}

export type { PathNode };

export interface Chip {
  label: string;
  clear: (f: PageFilter) => PageFilter;
}

/** The chips of an active filter, in their order, each with what clears it. */
export function filterChips(f: PageFilter): Chip[] {
  const chips: Chip[] = [];
  if (f.favoritesOnly) chips.push({ label: '★ Favorites', clear: (x) => ({ ...x, favoritesOnly: false }) });
  for (const t of f.tags) chips.push({ label: `#${t}`, clear: (x) => ({ ...x, tags: x.tags.filter((y) => y !== t) }) });
  for (const s of f.pathSegments)
    chips.push({ label: `📁 ${s}`, clear: (x) => ({ ...x, pathSegments: x.pathSegments.filter((y) => y !== s) }) });
  if (f.key) chips.push({ label: `Key ${f.key}`, clear: (x) => ({ ...x, key: '' }) });
  if (f.scale) chips.push({ label: f.scale, clear: (x) => ({ ...x, scale: '' }) });
  if (f.bpmMin || f.bpmMax)
    chips.push({ label: `BPM ${f.bpmMin}–${f.bpmMax || '∞'}`, clear: (x) => ({ ...x, bpmMin: 0, bpmMax: 0 }) });
  if (f.durMin || f.durMax)
    chips.push({ label: `${f.durMin}–${f.durMax || '∞'}s`, clear: (x) => ({ ...x, durMin: 0, durMax: 0 }) });
  if (f.loopMode !== 'all')
    chips.push({ label: f.loopMode === 'loop' ? 'Loops' : 'One-shots', clear: (x) => ({ ...x, loopMode: 'all' }) });
  return chips;
}

/** The upper end of a range slider: the larger of the floor and the facet maximum rounded up. */
export function sliderMax(facetMax: number | null | undefined, floor: number, unloaded: number): number {
  if (facetMax === null || facetMax === undefined) return unloaded;
  return Math.max(floor, Math.ceil(facetMax));
}

/** A released slider range as stored: an upper handle at the maximum means unbounded (0). */
export function storedRange(low: number, high: number, max: number): [number, number] {
  return [low, high >= max ? 0 : high];
}

/** A stored range as the slider shows it: an unbounded upper end at the maximum. */
export function shownRange(low: number, high: number, max: number): [number, number] {
  return [low, high === 0 ? max : high];
}

export interface LibraryNavState {
  ids?: number[];
  tags?: string[];
  tagMode?: MatchMode;
  key?: string;
  scale?: string;
  bpmMin?: number;
  bpmMax?: number;
}

/** Navigation state from another page applied over the filter; returns the new filter and id list (null when not given). */
export function applyNavState(f: PageFilter, nav: LibraryNavState | null | undefined): { filter: PageFilter; ids: number[] | null } {
  if (!nav || typeof nav !== 'object') return { filter: f, ids: null };
  let next = f;
  if (Array.isArray(nav.tags) && nav.tags.length > 0) next = { ...next, tags: [...nav.tags], tagMode: nav.tagMode ?? 'all' };
  if (typeof nav.key === 'string' && nav.key !== '') next = { ...next, key: nav.key, scale: nav.scale ?? '' };
  if (nav.bpmMin !== undefined || nav.bpmMax !== undefined) next = { ...next, bpmMin: nav.bpmMin ?? 0, bpmMax: nav.bpmMax ?? 0 };
  const ids = Array.isArray(nav.ids) && nav.ids.length > 0 ? [...nav.ids] : null;
  return { filter: next, ids };
}

/** Sum of the folders' sample counts. */
export function totalSamples(folders: readonly Pick<Folder, 'sampleCount'>[]): number {
  return folders.reduce((s, f) => s + f.sampleCount, 0);
}
