import { describe, expect, it } from 'vitest';
import { keyColor, keyOfLabel } from '../../library/keyColor';
import {
  cloudBold,
  cloudFontSize,
  cloudTooltip,
  dimensionChartTitle,
  groupTags,
  paneHeading,
  searchTags,
  sourceColor,
  sourceLabel,
  tagColor,
  togglePick,
} from './tagRules';

const tag = (name: string, group: string, source: string, count: number, avgConf = 0) => ({ name, group, source, count, avgConf });

describe('tag cloud', () => {
  it.each([
    [1, 100, 15, false],
    [100, 100, 42, true],
    [60, 100, 12 + 30 * Math.sqrt(0.6), true],
    [59, 100, 12 + 30 * Math.sqrt(0.59), false],
    [0, 0, 12, false],
  ])('count %d of max %d: %f px, bold %s', (count, max, px, bold) => {
    expect(cloudFontSize(count, max)).toBeCloseTo(px, 6);
    expect(cloudBold(count, max)).toBe(bold);
  });

  it.each([
    [tag('kick', 'category', 'ai', 1, 0.876), 'dimension', '1 sample · Category · conf 0.88'],
    [tag('kick', 'category', 'ai', 3), 'dimension', '3 samples · Category'],
    [tag('dusty', 'whatever', 'ucs', 2, 0.5), 'source', '2 samples · ucs · conf 0.50'],
    [tag('warm', '', 'manual', 2), 'dimension', '2 samples · Descriptive'],
  ] as const)('tooltip of %j by %s', (t, coloring, want) => {
    expect(cloudTooltip(t, 'sample', coloring)).toBe(want);
  });

  it('colours by dimension or by source, other groups and sources grey', () => {
    expect(tagColor(tag('a', 'mood', 'ai', 1), 'dimension')).toBe('#f06292');
    expect(tagColor(tag('a', 'mood', 'ai', 1), 'source')).toBe('#ce93d8');
    expect(tagColor(tag('a', 'odd', 'odd', 1), 'dimension')).toBe('#90a4ae');
    expect(sourceColor('odd')).toBe('#90a4ae');
    expect(sourceLabel('odd')).toBe('odd');
    expect(sourceLabel('auto')).toBe('Auto (heuristic)');
  });
});

describe('search and picks', () => {
  it('matches the trimmed text anywhere in the name, in any case', () => {
    const tags = [tag('Kick', 'category', 'ai', 1), tag('kick-808', 'category', 'ai', 1), tag('snare', 'category', 'ai', 1)];
    expect(searchTags(tags, '  KICK ').map((t) => t.name)).toEqual(['Kick', 'kick-808']);
    expect(searchTags(tags, '   ')).toHaveLength(3);
  });

  it('toggles a pick', () => {
    expect(togglePick(['a'], 'b')).toEqual(['a', 'b']);
    expect(togglePick(['a', 'b'], 'a')).toEqual(['b']);
  });

  it.each([
    ['samples', [], 0, 'Select a tag to browse samples'],
    ['tracks', [], 0, 'Select a tag to browse tracks'],
    ['samples', ['kick'], 1, '1 sample matching “kick”'],
    ['tracks', ['deep', 'warm'], 12, '12 tracks matching “deep” · “warm”'],
  ] as const)('pane heading in %s mode with %j', (mode, picked, n, want) => {
    expect(paneHeading(mode, picked, n)).toBe(want);
  });

  it('titles the dimension chart by noun', () => {
    expect(dimensionChartTitle('track')).toBe('Tracks by taxonomy dimension');
  });
});

describe('tag list groups', () => {
  const tags = [
    tag('kick', 'category', 'ai', 5),
    tag('snare', 'category', '', 9),
    tag('dark', 'mood', 'auto', 2),
    tag('lofi', '', 'auto', 4),
    tag('hat', 'category', 'manual', 1),
  ];
  it.each([
    ['none', [['All tags (5)', ['snare', 'kick', 'lofi', 'dark', 'hat']]]],
    ['source', [['Manual (2)', ['snare', 'hat']], ['Auto (heuristic) (2)', ['lofi', 'dark']], ['AI-generated (1)', ['kick']]]],
    ['group', [['Category (3)', ['snare', 'kick', 'hat']], ['Mood (1)', ['dark']], ['Descriptive (1)', ['lofi']]]],
  ] as const)('grouped by %s', (grouping, want) => {
    expect(groupTags(tags, grouping).map((g) => [g.label, g.tags.map((t) => t.name)])).toEqual(want);
  });
});

describe('key colours', () => {
  it.each([
    ['C', 'rgb(219, 87, 87)'],
    ['Bb', keyColor('A#')],
    ['', '#666'],
    ['H', '#666'],
  ])('%s is %s', (key, want) => {
    expect(keyColor(key)).toBe(want);
  });

  it.each([
    ['Am', 'A'],
    ['A minor', 'A'],
    ['F# major', 'F#'],
    ['C', 'C'],
  ])('the key of the label %s is %s', (label, want) => {
    expect(keyOfLabel(label)).toBe(want);
  });
});
