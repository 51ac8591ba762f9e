// The settings page's small rules: the worker count as typed, file sizes and
// dates of the assistant's files, and the texts of the page's notices.
import type { KeyInfo, ProviderInfo, Settings } from '../../api/records';

export const WORKERS_ERROR = 'Enter a whole number ≥ 0 (0 = auto)';

/** The typed worker count: blank is 0 (automatic); null when it is no whole number ≥ 0. */
export function parseWorkers(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  const n = Math.floor(Number(trimmed));
  if (!Number.isFinite(n) || n < 0) return null;
  return n;
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** A size in B, KB, MB or GB; one decimal below 10 in the larger units. */
export function formatSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const shown = unit > 0 && value < 10 ? value.toFixed(1) : Math.round(value).toString();
  return `${shown} ${UNITS[unit]}`;
}

/** A date in the browser's local form; nothing for an empty or unreadable one. */
export function formatDate(text: string | null | undefined): string {
  if (!text) return '';
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleString();
}

/** The key chip of a provider card: its label, and whether it is the success chip. */
export function providerKeyChip(p: ProviderInfo): { label: string; ok: boolean } {
  if (p.subscriptionAuth) return p.hasKey ? { label: 'subscription loaded', ok: true } : { label: 'not signed in', ok: false };
  return keyChip(p, 'no key');
}

/** The chip of a service key: "env: VAR", "key set", or the text for no key. */
export function keyChip(k: KeyInfo, none: string): { label: string; ok: boolean } {
  if (!k.hasKey) return { label: none, ok: false };
  return { label: k.keyFromEnv ? `env: ${k.envVar}` : 'key set', ok: true };
}

/** The placeholder of a masked key field. */
export function keyPlaceholder(k: KeyInfo, fallback: string): string {
  return k.keyFromEnv ? `overrides ${k.envVar}` : fallback;
}

export function agentModelNotice(model: string): string {
  return model ? `Agent model set to ${model}` : 'Agent model reset to default';
}

export function workersNotice(s: Settings): string {
  return s.analysisWorkers > 0
    ? `Analysis workers set to ${s.analysisWorkers}`
    : `Analysis workers set to auto (${s.effectiveAnalysisWorkers})`;
}

export function speechDirNotice(s: Settings): string {
  return s.speechOutputDir
    ? `Generated samples will be written to ${s.speechOutputDir}`
    : 'Output folder reset to the default';
}

export function elevenLabsNotice(typed: string): string {
  return typed.trim() ? 'ElevenLabs API key saved' : 'ElevenLabs API key cleared';
}

export function youTubeNotice(typed: string): string {
  return typed.trim() ? 'YouTube API key saved; artwork backfill started' : 'YouTube API key cleared';
}
