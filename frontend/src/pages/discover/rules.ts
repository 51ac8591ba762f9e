// The Discover page's rules: which dropped files it takes, the texts it shows
// for an analysis, and how results are narrowed by tags.
import type { KeyScale, TrackAnalysis } from '../../api/records';
import { dedupeBy } from '../../frame/dedupe';

export type Target = 'samples' | 'tracks';
export type RefineMode = 'all' | 'any';

const AUDIO_EXTENSIONS = new Set(['wav', 'flac', 'ogg', 'mp3', 'aif', 'aiff', 'm4a']);

/** Whether a path names an audio file the matcher reads, by its extension in any case. */
export function isAudioPath(path: string): boolean {
  const dot = path.lastIndexOf('.');
  if (dot < 0) return false;
  return AUDIO_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

export type DropVerdict = { kind: 'ignore' } | { kind: 'error'; message: string } | { kind: 'analyse'; path: string };

/** What a drop of these files does. */
export function dropVerdict(files: readonly string[]): DropVerdict {
  if (files.length === 0) return { kind: 'ignore' };
  if (files.length > 1) return { kind: 'error', message: 'Drop a single audio file' };
  if (!isAudioPath(files[0])) return { kind: 'error', message: 'Not an audio file' };
  return { kind: 'analyse', path: files[0] };
}

export function noun(target: Target): string {
  return target === 'tracks' ? 'tracks' : 'samples';
}

/** The notice after a search. */
export function foundNotice(target: Target, n: number, fileName: string): { text: string; variant: 'info' | 'success' } {
  if (n === 0) return { text: target === 'tracks' ? 'No matching tracks found' : 'No matching samples found', variant: 'info' };
  return { text: `${n} ${target === 'tracks' ? 'track(s)' : 'sample(s)'} fit ${fileName}`, variant: 'success' };
}

const keyScale = (k: string, s: string) => `${k} ${s}`.trim();

/** The chips of an analysis, in order. */
export function analysisChips(a: Pick<TrackAnalysis, 'key' | 'scale' | 'bpm' | 'duration'>): string[] {
  const chips = [a.key ? keyScale(a.key, a.scale) : 'unknown', a.bpm ? `${Math.round(a.bpm)} BPM` : 'no tempo'];
  if (a.duration > 0) chips.push(`${a.duration.toFixed(1)}s`);
  return chips;
}

/** "C major, A minor" for the compatible keys. */
export function compatibleKeysText(keys: readonly KeyScale[]): string {
  return keys.map((k) => keyScale(k.key, k.scale)).join(', ');
}

/** The distinct tags of the result items, in the locale's alphabetical order. */
export function refineOptions(items: readonly { tags: readonly string[] }[]): string[] {
  const all = new Set<string>();
  for (const it of items) for (const t of it.tags) all.add(t);
  return [...all].sort((a, b) => a.localeCompare(b));
}

/** Whether an item carries all (or any) of the picked tags; everything passes with none picked. */
export function passesRefine(tags: readonly string[], picked: readonly string[], mode: RefineMode): boolean {
  if (picked.length === 0) return true;
  const has = new Set(tags);
  return mode === 'all' ? picked.every((t) => has.has(t)) : picked.some((t) => has.has(t));
}

/** Result items in reply order, the first of each id kept. */
export function uniqueItems<R, T extends { id: number }>(results: readonly R[], item: (r: R) => T): T[] {
  return dedupeBy(results.map(item), (t) => t.id);
}
