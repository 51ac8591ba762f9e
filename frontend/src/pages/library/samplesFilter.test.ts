import { describe, expect, it } from 'vitest';
import { TagNode } from '../../api/records';
import {
  applyNavState,
  defaultFilter,
  filterActive,
  filterChips,
  filterToRequest,
  listRequest,
  moreAvailable,
  orderByRank,
  pruneTagTree,
  sortFolders,
  storedRange,
  shownRange,
  sliderMax,
  toggleTag,
  type ListState,
  type PageFilter,
} from './samplesFilter';

const f = (part: Partial<PageFilter>): PageFilter => ({ ...defaultFilter, ...part });
const state = (part: Partial<ListState> = {}): ListState => ({
  folderId: 0,
  search: '',
  sortBy: 'name',
  sortDir: 'asc',
  filter: defaultFilter,
  ids: null,
  ...part,
});

describe('page filter to request', () => {
  it.each([
    ['defaults', {}, { loopOnly: false, oneShotOnly: false, bpmMin: 0, durationMax: 0, tags: [], tagMode: 'all' }],
    ['loop mode "loop"', { loopMode: 'loop' }, { loopOnly: true, oneShotOnly: false }],
    ['loop mode "oneshot"', { loopMode: 'oneshot' }, { loopOnly: false, oneShotOnly: true }],
    ['ranges', { bpmMin: 90, bpmMax: 0, durMin: 0.5, durMax: 4 }, { bpmMin: 90, bpmMax: 0, durationMin: 0.5, durationMax: 4 }],
    ['tags and paths', { tags: ['kick'], tagMode: 'any', pathSegments: ['Drums'], pathMode: 'any' }, { tags: ['kick'], tagMode: 'any', pathSegments: ['Drums'], pathMode: 'any' }],
    ['tonality and favourites', { key: 'A', scale: 'minor', favoritesOnly: true }, { key: 'A', scale: 'minor', favoritesOnly: true }],
  ] as const)('%s', (_n, part, want) => {
    expect(filterToRequest(f(part as Partial<PageFilter>))).toMatchObject(want);
  });

  it.each([
    [{}, false],
    [{ key: 'C' }, true],
    [{ scale: 'major' }, true],
    [{ bpmMax: 120 }, true],
    [{ durMin: 1 }, true],
    [{ loopMode: 'oneshot' }, true],
    [{ favoritesOnly: true }, true],
    [{ pathSegments: ['x'] }, true],
    // the match modes alone filter nothing
    [{ tagMode: 'any', pathMode: 'any' }, false],
  ] as const)('%j is active: %s', (part, active) => {
    expect(filterActive(f(part as Partial<PageFilter>))).toBe(active);
  });

  it('pages by 500 without ids; with ids asks for all of them at most 5000 and stops', () => {
    const plain = listRequest(state({ folderId: 3, search: 'kick', sortBy: 'bpm', sortDir: 'desc' }), 500);
    expect(plain).toMatchObject({ folderId: 3, search: 'kick', sortBy: 'bpm', sortDir: 'desc', offset: 500, limit: 500 });
    expect(plain).not.toHaveProperty('ids');
    expect(moreAvailable(state(), 500)).toBe(true);
    expect(moreAvailable(state(), 499)).toBe(false);
    const ids = Array.from({ length: 6000 }, (_, i) => i + 1);
    const many = listRequest(state({ ids }), 0);
    expect([many.limit, many.ids?.length]).toEqual([5000, 6000]);
    expect(listRequest(state({ ids: [4, 5] }), 0).limit).toBe(2);
    expect(moreAvailable(state({ ids }), 500)).toBe(false);
  });

  it('orders rows by rank, unranked last, otherwise keeping their order', () => {
    const rows = [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }];
    const rank = new Map([[3, 0], [1, 1]]);
    expect(orderByRank(rows, rank).map((r) => r.id)).toEqual([3, 1, 2, 4]);
  });
});

describe('folder sort', () => {
  const folders = [
    { path: '/s/Kit 10', sizeBytes: 5, birthAt: null },
    { path: '/s/kit 2/', sizeBytes: 9, birthAt: 200 },
    { path: '/a/Éclair', sizeBytes: 5, birthAt: 100 },
    { path: '/b/Kit 10', sizeBytes: 1, birthAt: null },
  ];
  it.each([
    ['name-asc', ['/a/Éclair', '/s/kit 2/', '/b/Kit 10', '/s/Kit 10']],
    ['name-desc', ['/b/Kit 10', '/s/Kit 10', '/s/kit 2/', '/a/Éclair']],
    ['size-desc', ['/s/kit 2/', '/a/Éclair', '/s/Kit 10', '/b/Kit 10']],
    ['size-asc', ['/b/Kit 10', '/a/Éclair', '/s/Kit 10', '/s/kit 2/']],
    ['birth-desc', ['/s/kit 2/', '/a/Éclair', '/b/Kit 10', '/s/Kit 10']],
    ['birth-asc', ['/a/Éclair', '/s/kit 2/', '/b/Kit 10', '/s/Kit 10']],
  ] as const)('%s', (sort, want) => {
    expect(sortFolders(folders, sort).map((x) => x.path)).toEqual(want);
  });
});

describe('tags, chips, sliders and navigation state', () => {
  it.each([
    [[], 'kick', false, ['kick']],
    [['kick'], 'kick', false, []],
    [['kick'], 'snare', false, ['snare']],
    [['kick', 'hat'], 'kick', false, ['kick']],
    [['kick'], 'snare', true, ['kick', 'snare']],
    [['kick', 'snare'], 'kick', true, ['snare']],
  ])('tags %j, click %j (multi %s) give %j', (tags, tag, multi, want) => {
    expect(toggleTag(tags, tag, multi)).toEqual(want);
  });

  it('keeps root nodes of the kind and prunes nodes without counts bottom-up', () => {
    const tree = TagNode.list([
      { name: 'drums', kind: 'category', rollupCount: 0, children: [{ name: 'kick', rollupCount: 3 }, { name: 'tom', rollupCount: 0 }] },
      { name: 'empty', kind: 'category', rollupCount: 0, children: [{ name: 'none', rollupCount: 0 }] },
      { name: 'mine', kind: '', rollupCount: 2 },
    ]);
    const names = (ns: TagNode[]): unknown[] => ns.map((n) => (n.children.length ? [n.name, names(n.children)] : n.name));
    expect(names(pruneTagTree(tree, 'all'))).toEqual([['drums', ['kick']], 'mine']);
    expect(names(pruneTagTree(tree, 'user'))).toEqual(['mine']);
    expect(names(pruneTagTree(tree, 'auto'))).toEqual([]);
  });

  it('labels the chips in order and clears each part alone', () => {
    const active = f({ favoritesOnly: true, tags: ['kick'], pathSegments: ['Drums'], key: 'A', scale: 'minor', bpmMin: 90, durMax: 2, loopMode: 'loop' });
    const chips = filterChips(active);
    expect(chips.map((c) => c.label)).toEqual(['★ Favorites', '#kick', '📁 Drums', 'Key A', 'minor', 'BPM 90–∞', '0–2s', 'Loops']);
    expect(chips[5].clear(active)).toEqual({ ...active, bpmMin: 0, bpmMax: 0 });
  });

  it('stores an upper handle at the maximum as unbounded and shows it there', () => {
    expect([sliderMax(undefined, 200, 200), sliderMax(143.2, 200, 200), sliderMax(231.4, 200, 200), sliderMax(12.3, 1, 30)]).toEqual([200, 200, 232, 13]);
    expect(storedRange(90, 200, 200)).toEqual([90, 0]);
    expect(storedRange(90, 150, 200)).toEqual([90, 150]);
    expect(shownRange(90, 0, 200)).toEqual([90, 200]);
  });

  it('applies navigation state over the filter, each part only when present', () => {
    const base = f({ loopMode: 'loop', tags: ['old'] });
    expect(applyNavState(base, { tags: ['kick'], key: 'C' })).toEqual({
      filter: { ...base, tags: ['kick'], tagMode: 'all', key: 'C', scale: '' },
      ids: null,
    });
    expect(applyNavState(base, { bpmMax: 128, ids: [5, 6], tags: [] })).toEqual({ filter: { ...base, bpmMin: 0, bpmMax: 128 }, ids: [5, 6] });
    expect(applyNavState(base, null)).toEqual({ filter: base, ids: null });
  });
});
