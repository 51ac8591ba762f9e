// Musical keys as the Explore and Tags pages draw them: normalised names, the
// circle of fifths, one colour per key and the Camelot wheel.

/** The circle of fifths, starting at the top of the wheel. */
export const FIFTHS = ['C', 'G', 'D', 'A', 'E', 'B', 'F#', 'C#', 'G#', 'D#', 'A#', 'F'] as const;

const flats: Record<string, string> = { Db: 'C#', Eb: 'D#', Gb: 'F#', Ab: 'G#', Bb: 'A#' };

/** The key trimmed, with the five flat names spelt as sharps; empty for none. */
export function normalizeKey(key: string | null | undefined): string {
  const k = (key ?? '').trim();
  return flats[k] ?? k;
}

/** The key's place on the circle of fifths; −1 for none or an unknown name. */
export function keyIndex(key: string | null | undefined): number {
  return (FIFTHS as readonly string[]).indexOf(normalizeKey(key));
}

export const isMinor = (scale: string | null | undefined) => (scale ?? '').toLowerCase() === 'minor';

/** HSL (h in degrees, s and l in 0..1) to red, green, blue in 0..1. */
export function hsl(h: number, s: number, l: number): [number, number, number] {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}

export const NO_KEY_RGB: [number, number, number] = [0.4, 0.4, 0.45];

/** The key's colour in 0..1 components (a grey without a key). */
export function keyRgb(key: string | null | undefined): [number, number, number] {
  const i = keyIndex(key);
  return i < 0 ? NO_KEY_RGB : hsl((i / 12) * 360, 0.65, 0.6);
}

/** 0..1 components as a CSS rgb() text with 0..255 components. */
export function rgbText(c: readonly [number, number, number]): string {
  const [r, g, b] = c.map((v) => Math.round(v * 255));
  return `rgb(${r}, ${g}, ${b})`;
}

/** The key's colour as a CSS text for chips, bars and cells ("#666" without a key). */
export function keyColor(key: string | null | undefined): string {
  return keyIndex(key) < 0 ? '#666' : rgbText(keyRgb(key));
}

const minorNumbers: Record<string, number> = {
  A: 8, E: 9, B: 10, 'F#': 11, 'C#': 12, 'G#': 1, 'D#': 2, 'A#': 3, F: 4, C: 5, G: 6, D: 7,
};
const majorNumbers: Record<string, number> = {
  C: 8, G: 9, D: 10, A: 11, E: 12, B: 1, 'F#': 2, 'C#': 3, 'G#': 4, 'D#': 5, 'A#': 6, F: 7,
};

/** The Camelot code ("8A" for A minor, "8B" for C major); empty for a key outside the twelve. */
export function camelot(key: string | null | undefined, scale: string | null | undefined): string {
  const k = normalizeKey(key);
  const minor = isMinor(scale);
  const n = (minor ? minorNumbers : majorNumbers)[k];
  return n ? `${n}${minor ? 'A' : 'B'}` : '';
}

/** The codes that mix well with a code: itself, the other letter, one step either way (12 wraps to 1). */
export function compatibleCodes(code: string): Set<string> {
  const m = /^(\d+)([AB])$/.exec(code);
  if (!m) return new Set();
  const n = Number(m[1]);
  const letter = m[2];
  const other = letter === 'A' ? 'B' : 'A';
  const up = n === 12 ? 1 : n + 1;
  const down = n === 1 ? 12 : n - 1;
  return new Set([code, `${n}${other}`, `${up}${letter}`, `${down}${letter}`]);
}
