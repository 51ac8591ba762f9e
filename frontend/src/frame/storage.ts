// The values the page keeps in the web view's local storage. Every reader
// treats a missing or unknown value as its default.

export const storageKeys = {
  filtersOpen: 'pl.filtersOpen',
  detailsOpen: 'pl.detailsOpen',
  trackDetailsOpen: 'pl.trackDetailsOpen',
  sampleFolderSort: 'pl.sampleFolderSort',
  trackFolderSort: 'pl.trackFolderSort',
  midiFolderSort: 'pl.midiFolderSort',
  generateKitId: 'pl.generate.kitId',
  playerView: 'marrowtide.playerView',
} as const;

const formerPlayerView = 'pebbleloom.playerView';

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage full or switched off: the value lives until the page closes.
  }
}

/** A panel flag: open unless stored as "0". */
export function readOpen(key: string): boolean {
  return read(key) !== '0';
}

export function writeOpen(key: string, open: boolean): void {
  write(key, open ? '1' : '0');
}

export const folderSorts = ['name-asc', 'name-desc', 'size-desc', 'size-asc', 'birth-desc', 'birth-asc'] as const;
export type FolderSort = (typeof folderSorts)[number];

export function readFolderSort(key: string): FolderSort {
  const v = read(key);
  return (folderSorts as readonly string[]).includes(v ?? '') ? (v as FolderSort) : 'name-asc';
}

export function writeFolderSort(key: string, sort: FolderSort): void {
  write(key, sort);
}

export function readKitId(): string | null {
  return read(storageKeys.generateKitId);
}

export function writeKitId(id: string | number): void {
  write(storageKeys.generateKitId, String(id));
}

export type PlayerView = 'spectrogram' | 'waveform';

/** The player's view; a value kept under the former product's key is moved over once. */
export function readPlayerView(): PlayerView {
  let v = read(storageKeys.playerView);
  if (v === null) {
    const old = read(formerPlayerView);
    if (old !== null) {
      write(storageKeys.playerView, old);
      try {
        window.localStorage.removeItem(formerPlayerView);
      } catch {
        // ignored: the copy is what matters
      }
      v = old;
    }
  }
  return v === 'spectrogram' ? 'spectrogram' : 'waveform';
}

export function writePlayerView(view: PlayerView): void {
  write(storageKeys.playerView, view);
}
