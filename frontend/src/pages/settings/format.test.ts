import { describe, expect, it } from 'vitest';
import { ProviderInfo, Settings } from '../../api/records';
import { formatDate, formatSize, keyChip, parseWorkers, providerKeyChip, speechDirNotice, workersNotice } from './format';

describe('parseWorkers', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    ['4', 4],
    [' 12 ', 12],
    ['2.7', 2],
    ['0', 0],
    ['1000', 1000], // capped by the store, not here
    ['-1', null],
    ['-0.5', null],
    ['eight', null],
    ['Infinity', null],
  ])('%j gives %j', (text, want) => expect(parseWorkers(text)).toBe(want));
});

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [null, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024, '10 KB'],
    [5 * 1024 * 1024 + 200 * 1024, '5.2 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
    [2048 * 1024 ** 3, '2048 GB'],
  ])('%j bytes is %j', (bytes, want) => expect(formatSize(bytes)).toBe(want));
});

describe('formatDate', () => {
  it('shows nothing for an empty or unreadable date', () => {
    expect(formatDate('')).toBe('');
    expect(formatDate('not a date')).toBe('');
    expect(formatDate('2024-03-01T10:00:00Z')).not.toBe('');
  });
});

describe('chips and notices', () => {
  it('names the key source of a provider', () => {
    const base = ProviderInfo.from({ envVar: 'OPENAI_API_KEY' });
    expect(providerKeyChip(base)).toEqual({ label: 'no key', ok: false });
    expect(providerKeyChip({ ...base, hasKey: true })).toEqual({ label: 'key set', ok: true });
    expect(providerKeyChip({ ...base, hasKey: true, keyFromEnv: true })).toEqual({ label: 'env: OPENAI_API_KEY', ok: true });
    const cli = ProviderInfo.from({ subscriptionAuth: true });
    expect(providerKeyChip(cli)).toEqual({ label: 'not signed in', ok: false });
    expect(providerKeyChip({ ...cli, hasKey: true })).toEqual({ label: 'subscription loaded', ok: true });
    expect(keyChip({ hasKey: false, keyFromEnv: false, envVar: '' }, 'filename IDs only').label).toBe('filename IDs only');
  });

  it('reports the stored worker count, or the automatic one', () => {
    expect(workersNotice(Settings.from({ analysisWorkers: 256, effectiveAnalysisWorkers: 256 }))).toBe(
      'Analysis workers set to 256',
    );
    expect(workersNotice(Settings.from({ analysisWorkers: 0, effectiveAnalysisWorkers: 6 }))).toBe(
      'Analysis workers set to auto (6)',
    );
  });

  it('reports the stored speech folder, or the return to the default', () => {
    expect(speechDirNotice(Settings.from({ speechOutputDir: '/m/out' }))).toBe(
      'Generated samples will be written to /m/out',
    );
    expect(speechDirNotice(Settings.from({}))).toBe('Output folder reset to the default');
  });
});
