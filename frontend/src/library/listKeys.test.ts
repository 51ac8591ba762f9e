import { describe, expect, it } from 'vitest';
import { stepIndex } from './listKeys';

describe('stepIndex', () => {
  it.each([
    ['nothing selected starts at the first row', -1, 1, 3, 0],
    ['the last row stays put going down', 2, 1, 3, 2],
    ['the first row stays put going up', 0, -1, 3, 0],
    ['one row up', 1, -1, 3, 0],
    ['one row down', 0, 1, 3, 1],
    ['an empty list selects nothing', -1, 1, 0, -1],
  ])('%s', (_name, current, step, length, want) => expect(stepIndex(current, step, length)).toBe(want));
});
