// The keys of the pages' sample lists (Library, Explore, Tags, Discover): Space plays or
// stops, the arrows walk the shown rows, Enter (and the page's extra keys)
// toggles the favourite. Keys typed into a field are left alone.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { isTextTarget } from '../frame/textTarget';

/** The index an arrow step lands on: clamped to the list, the first when nothing is selected; -1 for an empty list. */
export function stepIndex(current: number, step: number, length: number): number {
  if (length === 0) return -1;
  if (current < 0) return 0;
  return Math.max(0, Math.min(length - 1, current + step));
}

export interface ListKeyHandlers {
  /** The position of the selected row among the shown rows, -1 for none. */
  selectedIndex: number;
  length: number;
  /** Selects the shown row at the index (with autoplay on). */
  select: (index: number) => void;
  togglePlay: () => void;
  toggleFavorite: () => void;
  /** Keys besides Enter that toggle the favourite ("f", "F" on the Discover page). */
  favoriteKeys?: readonly string[];
}

export function useListKeys(handlers: ListKeyHandlers): void {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isTextTarget(e.target)) return;
      const h = latest.current;
      const walk = (d: number) => {
        e.preventDefault();
        const i = stepIndex(h.selectedIndex, d, h.length);
        if (i >= 0) h.select(i);
      };
      if (e.key === ' ') {
        e.preventDefault();
        h.togglePlay();
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowRight') walk(1);
      else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') walk(-1);
      else if (e.key === 'Enter' || h.favoriteKeys?.includes(e.key)) {
        if (h.selectedIndex >= 0) h.toggleFavorite();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
