// Texts of the sample lists and panels.

/** A duration: one decimal and "s" below a minute, else minutes and two-digit seconds; empty when unknown. */
export function formatDuration(sec: number | null | undefined): string {
  if (sec === null || sec === undefined || !Number.isFinite(sec)) return '';
  if (sec < 60) return `${sec.toFixed(1)}s`;
  const whole = Math.floor(sec);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** A file size in B, KB (no decimals) or MB (one decimal). */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(0)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The key as the lists show it: "m" appended for a minor scale. */
export function keyLabel(key: string | null | undefined, scale: string | null | undefined): string {
  if (!key) return '';
  return scale === 'minor' ? `${key}m` : key;
}

/** The tempo rounded; empty when absent or 0. */
export function formatBpm(bpm: number | null | undefined): string {
  return bpm ? String(Math.round(bpm)) : '';
}

/** The last "/"-segment of a path, a trailing "/" ignored. */
export function baseName(path: string): string {
  const p = path.endsWith('/') ? path.slice(0, -1) : path;
  const i = p.lastIndexOf('/');
  return i < 0 ? p : p.slice(i + 1);
}

/** The path before its last "/" (the whole path when there is none). */
export function dirName(path: string): string {
  const i = path.lastIndexOf('/');
  return i < 0 ? path : path.slice(0, i);
}

/** The extension without its leading ".". */
export function extLabel(ext: string): string {
  return ext.startsWith('.') ? ext.slice(1) : ext;
}

/** Tooltip of a key or tempo by where it came from. */
export function provenanceTip(source: string): string | undefined {
  if (source === 'name') return 'From filename';
  if (source === 'dsp') return 'Detected by analysis';
  return undefined;
}
