import { describe, expect, it } from 'vitest';
import {
  analysisChips,
  compatibleKeysText,
  dropVerdict,
  foundNotice,
  passesRefine,
  refineOptions,
  uniqueItems,
} from './rules';

describe('drops', () => {
  it.each([
    [[], { kind: 'ignore' }],
    [['/a.wav', '/b.wav'], { kind: 'error', message: 'Drop a single audio file' }],
    [['/notes.txt'], { kind: 'error', message: 'Not an audio file' }],
    [['/no-extension'], { kind: 'error', message: 'Not an audio file' }],
    [['/dir.wav/readme'], { kind: 'error', message: 'Not an audio file' }],
    [['/Loops/Break.AIFF'], { kind: 'analyse', path: '/Loops/Break.AIFF' }],
    [['/x/song.M4A'], { kind: 'analyse', path: '/x/song.M4A' }],
    [['/x/a.b.flac'], { kind: 'analyse', path: '/x/a.b.flac' }],
  ])('%j gives %j', (files, want) => {
    expect(dropVerdict(files)).toEqual(want);
  });
});

describe('analysis texts', () => {
  it.each([
    [{ key: 'A', scale: 'minor', bpm: 127.6, duration: 8.04 }, ['A minor', '128 BPM', '8.0s']],
    [{ key: '', scale: '', bpm: 0, duration: 0 }, ['unknown', 'no tempo']],
    [{ key: 'C', scale: '', bpm: 90, duration: 0.05 }, ['C', '90 BPM', '0.1s']],
  ])('chips of %j', (a, want) => {
    expect(analysisChips(a)).toEqual(want);
  });

  it('joins the compatible keys', () => {
    expect(compatibleKeysText([{ key: 'A', scale: 'minor' }, { key: 'C', scale: 'major' }])).toBe('A minor, C major');
  });

  it.each([
    ['samples', 0, { text: 'No matching samples found', variant: 'info' }],
    ['tracks', 0, { text: 'No matching tracks found', variant: 'info' }],
    ['samples', 3, { text: '3 sample(s) fit loop.wav', variant: 'success' }],
    ['tracks', 1, { text: '1 track(s) fit loop.wav', variant: 'success' }],
  ] as const)('notice for %s with %d', (target, n, want) => {
    expect(foundNotice(target, n, 'loop.wav')).toEqual(want);
  });
});

describe('refining results', () => {
  const items = [{ tags: ['kick', 'Dark'] }, { tags: ['bass', 'dark'] }, { tags: [] }, { tags: ['kick'] }];

  it('offers the distinct tags alphabetically', () => {
    expect(refineOptions(items)).toEqual(['bass', 'dark', 'Dark', 'kick']);
  });

  it.each([
    [['kick', 'Dark'], [], 'all', true],
    [['kick', 'Dark'], ['kick', 'Dark'], 'all', true],
    [['kick'], ['kick', 'Dark'], 'all', false],
    [['kick'], ['kick', 'Dark'], 'any', true],
    [['bass'], ['kick', 'Dark'], 'any', false],
    [[], ['kick'], 'any', false],
  ] as const)('%j with %j (%s) passes: %s', (tags, picked, mode, want) => {
    expect(passesRefine(tags, picked, mode)).toBe(want);
  });

  it('keeps the first result of each item', () => {
    const results = [{ sample: { id: 2, n: 'a' } }, { sample: { id: 1, n: 'b' } }, { sample: { id: 2, n: 'c' } }];
    expect(uniqueItems(results, (r) => r.sample)).toEqual([{ id: 2, n: 'a' }, { id: 1, n: 'b' }]);
  });
});
