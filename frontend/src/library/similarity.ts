// The similarity settings shared by the sample views for as long as the page
// is open: each change replaces the record whole and tells every view.
import { useSyncExternalStore } from 'react';
import type { SimilarOpts } from '../api/records';

export const defaultSimilarity: SimilarOpts = { k: 50, timbreWeight: 1, rhythmWeight: 1, pitchWeight: 1 };

let current: SimilarOpts = defaultSimilarity;
const listeners = new Set<() => void>();

export function getSimilarity(): SimilarOpts {
  return current;
}

export function setSimilarity(next: SimilarOpts): void {
  current = { ...next };
  for (const fn of [...listeners]) fn();
}

export function resetSimilarity(): void {
  setSimilarity(defaultSimilarity);
}

function subscribe(fn: () => void) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function useSimilarity(): [SimilarOpts, (s: SimilarOpts) => void] {
  return [useSyncExternalStore(subscribe, getSimilarity), setSimilarity];
}
