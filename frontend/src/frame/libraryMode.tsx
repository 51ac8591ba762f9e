// The library mode shared by the whole page: which library the Library,
// Explore and Tags pages show and where dropped files go. It mirrors the
// stored setting; the first component that needs it loads it.
import { useEffect, useSyncExternalStore } from 'react';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import { configApi } from '../api/facades';
import type { LibraryMode } from '../api/records';

let mode: LibraryMode | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

function tell(): void {
  for (const fn of [...listeners]) fn();
}

function normalise(stored: string): LibraryMode {
  return stored === 'tracks' || stored === 'midi' ? stored : 'samples';
}

function load(): void {
  if (mode !== null || loading !== null) return;
  loading = configApi
    .get()
    .then(
      (settings) => {
        // A choice made while the load was in flight wins over the stored value.
        if (mode === null) {
          mode = normalise(settings.libraryMode);
          tell();
        }
      },
      () => {
        // Left unknown: the next component that starts using it tries again.
      },
    )
    .finally(() => {
      loading = null;
    });
}

function subscribe(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** Whether the mode has been loaded (or chosen). */
export function isLibraryModeKnown(): boolean {
  return mode !== null;
}

/** Makes the mode current at once for every listener, then stores it; a failure to store is ignored. */
export function setLibraryMode(next: LibraryMode): void {
  mode = next;
  tell();
  configApi.setLibraryMode(next).catch(() => {});
}

/** The current mode ("samples" while unknown), whether it is known, and the setter. */
export function useLibraryMode(): [LibraryMode, (m: LibraryMode) => void, boolean] {
  const current = useSyncExternalStore(subscribe, () => mode);
  useEffect(() => {
    load();
  }, []);
  return [current ?? 'samples', setLibraryMode, current !== null];
}

/** For tests: forgets the mode and any listener. */
export function resetLibraryModeForTest(): void {
  mode = null;
  loading = null;
  listeners.clear();
}

/** The three-way switch the Library, Explore and Tags pages show. */
export function LibraryModeToggle() {
  const [current, set] = useLibraryMode();
  return (
    <ToggleButtonGroup
      size="small"
      exclusive
      value={current}
      onChange={(_e, v: LibraryMode | null) => {
        if (v) set(v);
      }}
      aria-label="Library mode"
      sx={{ '& .MuiToggleButton-root': { textTransform: 'none', px: 1.5, py: 0.25 } }}
    >
      <ToggleButton value="samples">Samples</ToggleButton>
      <ToggleButton value="tracks">Tracks</ToggleButton>
      <ToggleButton value="midi">MIDI</ToggleButton>
    </ToggleButtonGroup>
  );
}
