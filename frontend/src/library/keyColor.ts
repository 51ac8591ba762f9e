// The colour of a musical key: its place on the circle of fifths as a hue.
// Keys are coloured the same in every chip, bar and cell of the chart pages.

export const circleOfFifths = ['C', 'G', 'D', 'A', 'E', 'B', 'F#', 'C#', 'G#', 'D#', 'A#', 'F'] as const;

const flats: Record<string, string> = { Db: 'C#', Eb: 'D#', Gb: 'F#', Ab: 'G#', Bb: 'A#' };

/** The key name trimmed, flats written as the sharps the library uses. */
export function normaliseKey(key: string): string {
  const k = key.trim();
  return flats[k] ?? k;
}

/** The key's place on the circle of fifths, -1 for none. */
export function keyIndex(key: string): number {
  return (circleOfFifths as readonly string[]).indexOf(normaliseKey(key));
}

function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const hp = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hp % 2) - 1));
  const [r, g, b] = hp < 1 ? [c, x, 0] : hp < 2 ? [x, c, 0] : hp < 3 ? [0, c, x] : hp < 4 ? [0, x, c] : hp < 5 ? [x, 0, c] : [c, 0, x];
  const m = l - c / 2;
  return [r + m, g + m, b + m];
}

/** The key's colour as an rgb() text, "#666" for no known key. */
export function keyColor(key: string | null | undefined): string {
  const i = key ? keyIndex(key) : -1;
  if (i < 0) return '#666';
  const [r, g, b] = hslToRgb((i / 12) * 360, 0.65, 0.6).map((v) => Math.round(v * 255));
  return `rgb(${r}, ${g}, ${b})`;
}

/** The key of a distribution label such as "Am", "A minor" or "F# major". */
export function keyOfLabel(label: string): string {
  const first = label.trim().split(/\s+/)[0] ?? '';
  return first.length > 1 && first.endsWith('m') ? first.slice(0, -1) : first;
}
