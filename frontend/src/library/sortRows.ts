// Sorting of sample rows held in the page (the Tags and Discover lists): by a
// table column's sort key, ascending or descending; unknown keys keep the order.
import type { SampleRow } from './SampleTable';

export type SortDir = 'asc' | 'desc';

export interface SortState {
  by: string;
  dir: SortDir;
}

type Value = number | string;

const values: Record<string, (r: SampleRow) => Value> = {
  name: (r) => r.name.toLowerCase(),
  duration: (r) => r.duration ?? 0,
  bpm: (r) => r.bpm ?? 0,
  musical_key: (r) => r.key ?? '',
  size: (r) => r.size,
};

/** The rows sorted by the key (a stable sort; the input is not changed). */
export function sortRows<R extends SampleRow>(rows: readonly R[], by: string | null, dir: SortDir): R[] {
  const get = by ? values[by] : undefined;
  if (!get) return [...rows];
  const sign = dir === 'asc' ? 1 : -1;
  return [...rows].sort((a, b) => {
    const x = get(a);
    const y = get(b);
    return x < y ? -sign : x > y ? sign : 0;
  });
}

/** A header click: ascending by a new column, or the other direction on the current one. */
export function nextSort(current: SortState | null, by: string): SortState {
  if (current && current.by === by) return { by, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { by, dir: 'asc' };
}
