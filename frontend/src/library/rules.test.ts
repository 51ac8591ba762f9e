import { describe, expect, it } from 'vitest';
import { hashColor, palette } from './ColorDot';
import { baseName, dirName, formatDuration, formatSize, keyLabel } from './format';
import { sampleRowClick } from './selection';

describe('list texts', () => {
  it.each([
    [null, ''],
    [0.04, '0.0s'],
    [59.96, '60.0s'],
    [61, '1:01'],
    [3599.9, '59:59'],
    [3600, '60:00'],
  ])('duration %s reads %j', (sec, text) => {
    expect(formatDuration(sec)).toBe(text);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1_572_864, '1.5 MB'],
  ])('size %i reads %j', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it('marks minor keys and splits paths at the last slash', () => {
    expect([keyLabel('A', 'minor'), keyLabel('C#', 'major'), keyLabel(null, 'minor')]).toEqual(['Am', 'C#', '']);
    expect([baseName('/a/b/Kicks/'), baseName('/a/kick.wav'), baseName('kick.wav')]).toEqual(['Kicks', 'kick.wav', 'kick.wav']);
    expect([dirName('/a/b/kick.wav'), dirName('kick.wav')]).toEqual(['/a/b', 'kick.wav']);
  });
});

describe('hashed colour', () => {
  it.each([
    ['', 0],
    ['a', 1],
    ['7', 7],
    ['kick', 6],
    ['/home/me/Samples', 3],
    // the hash wraps past 32 bits and turns negative
    ['/music/loops/808', 9],
    ['Ünïcödé', 5],
  ])('%j takes palette entry %i', (text, index) => {
    expect(hashColor(text)).toBe(palette[index]);
  });
});

describe('row clicks in the samples view', () => {
  const ids = [10, 11, 12, 13, 14];
  it.each([
    ['plain click clears the multi-selection and autoplays', 11, [11, 12], 13, {}, { multi: [], selected: 13, autoplay: true, restart: false }],
    ['plain click on the selected row restarts', 13, [], 13, {}, { multi: [], selected: 13, autoplay: true, restart: true }],
    ['ctrl adds to the selected row alone', 11, [], 13, { ctrl: true }, { multi: [11, 13], selected: 13, autoplay: false, restart: false }],
    ['cmd removes a row that is in it', 11, [11, 12, 13], 12, { meta: true }, { multi: [11, 13], selected: 12, autoplay: false, restart: false }],
    ['shift spans in display order', 13, [], 10, { shift: true }, { multi: [10, 11, 12, 13], selected: 10, autoplay: false, restart: false }],
    ['shift with no selected row selects the row only', null, [], 12, { shift: true }, { multi: [], selected: 12, autoplay: false, restart: false }],
    ['shift from a row not in the list keeps the multi-selection', 99, [10, 11], 12, { shift: true }, { multi: [10, 11], selected: 12, autoplay: false, restart: false }],
  ] as const)('%s', (_name, selected, multi, clicked, mods, want) => {
    expect(sampleRowClick(ids, selected, multi, clicked, mods)).toEqual(want);
  });
});
