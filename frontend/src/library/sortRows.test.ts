import { describe, expect, it } from 'vitest';
import type { SampleRow } from './SampleTable';
import { nextSort, sortRows } from './sortRows';

const row = (id: number, over: Partial<SampleRow>): SampleRow => ({
  id,
  path: `/s/${id}`,
  folderId: 1,
  name: `s${id}`,
  ext: '.wav',
  size: 0,
  duration: null,
  key: null,
  scale: null,
  keySource: '',
  bpm: null,
  bpmSource: '',
  favorite: false,
  tags: [],
  ...over,
});

const rows = [
  row(1, { name: 'beta.wav', bpm: 120, duration: 2, key: 'C', size: 30 }),
  row(2, { name: 'Alpha.wav', bpm: null, duration: null, key: null, size: 10 }),
  row(3, { name: 'gamma.wav', bpm: 90, duration: 1, key: 'A', size: 20 }),
];
const ids = (rs: SampleRow[]) => rs.map((r) => r.id);

describe('sorting rows in the page', () => {
  it.each([
    ['name', 'asc', [2, 1, 3]],
    ['name', 'desc', [3, 1, 2]],
    ['bpm', 'asc', [2, 3, 1]],
    ['duration', 'desc', [1, 3, 2]],
    ['musical_key', 'asc', [2, 3, 1]],
    ['size', 'asc', [2, 3, 1]],
    ['ext', 'asc', [1, 2, 3]],
  ] as const)('by %s %s', (by, dir, want) => {
    expect(ids(sortRows(rows, by, dir))).toEqual(want);
  });

  it('keeps the reply order without a column and leaves its input alone', () => {
    expect(ids(sortRows(rows, null, 'asc'))).toEqual([1, 2, 3]);
    sortRows(rows, 'name', 'asc');
    expect(ids(rows)).toEqual([1, 2, 3]);
  });

  it.each([
    [null, 'bpm', { by: 'bpm', dir: 'asc' }],
    [{ by: 'bpm', dir: 'asc' }, 'bpm', { by: 'bpm', dir: 'desc' }],
    [{ by: 'bpm', dir: 'desc' }, 'bpm', { by: 'bpm', dir: 'asc' }],
    [{ by: 'bpm', dir: 'desc' }, 'name', { by: 'name', dir: 'asc' }],
  ] as const)('a click from %j on %s', (from, by, want) => {
    expect(nextSort(from, by)).toEqual(want);
  });
});
