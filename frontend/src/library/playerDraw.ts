// The player's drawing rules: ruler and axis steps, the waveform and
// spectrogram layers, overlays and the quality colours.

export const BUCKETS = 1200;
export const RULER_PX = 14;
export const CANVAS_HEIGHT = 96;
export const DRAG_THRESHOLD = 0.004;
export const WAVEFORM_DELAY_MS = 60;
export const SPECTROGRAM_DELAY_MS = 400;

export const colors = {
  wave: '#7c9cff',
  played: '#aebfff',
  playedFill: 'rgba(124,156,255,0.18)',
  centre: 'rgba(255,255,255,0.06)',
  rulerBg: 'rgba(255,255,255,0.03)',
  rulerLabel: 'rgba(255,255,255,0.45)',
  rulerTick: 'rgba(255,255,255,0.12)',
  rulerFont: '9px Roboto Mono, monospace',
  selFill: 'rgba(255,183,77,0.22)',
  selEdge: 'rgba(255,183,77,0.9)',
};

export const cueColors: Record<string, string> = {
  drop: '#ef5350',
  breakdown: '#42a5f5',
  intro: '#66bb6a',
  outro: '#ab47bc',
};
export const cueColor = (kind: string) => cueColors[kind] ?? '#ffb74d';

export const legendStops: [number, string][] = [
  [0, 'rgb(4,3,18)'],
  [0.12, 'rgb(26,12,68)'],
  [0.28, 'rgb(80,18,118)'],
  [0.44, 'rgb(134,32,122)'],
  [0.58, 'rgb(189,55,96)'],
  [0.72, 'rgb(227,100,54)'],
  [0.85, 'rgb(246,160,40)'],
  [0.94, 'rgb(251,214,96)'],
  [1, 'rgb(255,253,235)'],
];

const rulerSteps = [0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60];

/** The ruler's step: the first for which duration ÷ step is at most 10 (60 when none is). */
export function rulerStep(duration: number): number {
  return rulerSteps.find((s) => duration / s <= 10) ?? 60;
}

export interface Tick {
  t: number;
  x: number;
  label: string;
}

/** Ruler ticks over a width; labels are left out within 24 px of the right edge. */
export function rulerTicks(duration: number, width: number): Tick[] {
  if (!(duration > 0)) return [];
  const step = rulerStep(duration);
  const out: Tick[] = [];
  for (let i = 0; ; i++) {
    const t = i * step;
    if (t > duration + 1e-9) break;
    const x = (t / duration) * width;
    out.push({ t, x, label: x > width - 24 ? '' : step < 1 ? t.toFixed(1) : t.toFixed(0) });
  }
  return out;
}

/** Frequency-axis labels (kHz) of the spectrogram dialog. */
export function freqLabels(maxFreq: number): number[] {
  const top = maxFreq / 1000;
  const step = top > 30 ? 5 : top > 12 ? 2 : 1;
  const out: number[] = [];
  for (let n = 0; n <= top + 1e-9; n += step) out.push(n);
  return out;
}

const timeSteps = [1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600];

/** The time-axis step of the dialog: at most 8 steps over the duration (900 when none gives that). */
export function timeAxisStep(duration: number): number {
  return timeSteps.find((s) => duration / s <= 8) ?? 900;
}

export const mmss = (t: number) => `${Math.floor(t / 60)}:${String(Math.floor(t % 60)).padStart(2, '0')}`;

export type Tone = 'error' | 'default' | 'success' | 'warning';

/** The dialog chip's colour. */
export function chipTone(quality: string, suspicious: boolean): Tone {
  if (suspicious) return 'error';
  if (!quality || quality === 'Unknown' || quality === 'Silent') return 'default';
  return quality === 'Full spectrum' ? 'success' : 'warning';
}

/** The strip's quality word colour. */
export function wordTone(quality: string, suspicious: boolean): Tone {
  if (suspicious) return 'error';
  return quality === 'Full spectrum' ? 'success' : 'warning';
}

export const isWav = (ext: string | null | undefined) => (ext ?? '').toLowerCase() === '.wav';

/** The name a saved selection gets: the name without its extension and "_trim.wav". */
export function trimCopyName(name: string): string {
  const i = name.lastIndexOf('.');
  return `${i > 0 ? name.slice(0, i) : name}_trim.wav`;
}

export interface Envelope {
  min: number[];
  max: number[];
  minL?: number[];
  maxL?: number[];
  minR?: number[];
  maxR?: number[];
}

const stereo = (e: Envelope) =>
  Array.isArray(e.minL) && Array.isArray(e.maxL) && Array.isArray(e.minR) && Array.isArray(e.maxR) && e.minL.length > 0;

/** The x of each bucket's stroke and its vertical extent, at least 1 px long. */
export function strokes(min: readonly number[], max: readonly number[], width: number, centre: number, half: number) {
  const n = Math.min(min.length, max.length);
  const out: { x: number; y0: number; y1: number }[] = [];
  for (let i = 0; i < n; i++) {
    const x = (i / n) * width;
    let y0 = centre - max[i] * half;
    let y1 = centre - min[i] * half;
    if (y1 - y0 < 1) {
      const mid = (y0 + y1) / 2;
      y0 = mid - 0.5;
      y1 = mid + 0.5;
    }
    out.push({ x, y0, y1 });
  }
  return out;
}

function drawWave(ctx: CanvasRenderingContext2D, env: Envelope, w: number, h: number, color: string, centreLine: boolean) {
  const top = RULER_PX;
  const area = h - top;
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  const run = (min: number[], max: number[], y: number, height: number) => {
    ctx.beginPath();
    for (const s of strokes(min, max, w, y + height / 2, height / 2)) {
      ctx.moveTo(s.x + 0.5, s.y0);
      ctx.lineTo(s.x + 0.5, s.y1);
    }
    ctx.stroke();
  };
  if (stereo(env)) {
    run(env.minL!, env.maxL!, top, area / 2);
    run(env.minR!, env.maxR!, top + area / 2, area / 2);
    if (centreLine) {
      ctx.strokeStyle = colors.centre;
      ctx.beginPath();
      ctx.moveTo(0, top + area / 2);
      ctx.lineTo(w, top + area / 2);
      ctx.stroke();
    }
  } else {
    run(env.min, env.max, top, area);
  }
}

export interface Layers {
  base: HTMLCanvasElement;
  played: HTMLCanvasElement | null;
}

/** Builds the cached layers: ruler plus waveform or spectrogram image, and the played-colour waveform. */
export function buildLayers(
  w: number,
  h: number,
  dpr: number,
  duration: number,
  env: Envelope | null,
  image: HTMLImageElement | null,
): Layers {
  const make = () => {
    const c = document.createElement('canvas');
    c.width = Math.max(1, Math.round(w * dpr));
    c.height = Math.max(1, Math.round(h * dpr));
    const ctx = c.getContext('2d');
    ctx?.scale(dpr, dpr);
    return [c, ctx] as const;
  };
  const [base, ctx] = make();
  let played: HTMLCanvasElement | null = null;
  if (!ctx) return { base, played };
  ctx.fillStyle = colors.rulerBg;
  ctx.fillRect(0, 0, w, RULER_PX);
  ctx.font = colors.rulerFont;
  ctx.textBaseline = 'middle';
  for (const t of rulerTicks(duration, w)) {
    ctx.strokeStyle = colors.rulerTick;
    ctx.beginPath();
    ctx.moveTo(t.x + 0.5, 0);
    ctx.lineTo(t.x + 0.5, RULER_PX);
    ctx.stroke();
    if (t.label) {
      ctx.fillStyle = colors.rulerLabel;
      ctx.fillText(t.label, t.x + 3, RULER_PX / 2);
    }
  }
  if (image) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(image, 0, RULER_PX, w, h - RULER_PX);
  } else if (env) {
    drawWave(ctx, env, w, h, colors.wave, true);
    const [p, pctx] = make();
    if (pctx) {
      drawWave(pctx, env, w, h, colors.played, false);
      played = p;
    }
  }
  return { base, played };
}

export interface Frame {
  progress: number;
  selection: { start: number; end: number } | null;
  cues?: readonly { position: number; kind: string; label?: string }[];
  duration: number;
}

/** One frame: the layers, the played tint and part, the selection and the cues. */
export function drawFrame(ctx: CanvasRenderingContext2D, w: number, h: number, dpr: number, layers: Layers | null, f: Frame) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  if (layers) ctx.drawImage(layers.base, 0, 0);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const px = f.progress * w;
  ctx.fillStyle = colors.playedFill;
  ctx.fillRect(0, RULER_PX, px, h - RULER_PX);
  if (layers?.played && f.progress > 0) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, RULER_PX, px, h - RULER_PX);
    ctx.clip();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layers.played, 0, 0);
    ctx.restore();
  }
  if (f.selection) {
    const a = f.selection.start * w;
    const b = f.selection.end * w;
    ctx.fillStyle = colors.selFill;
    ctx.fillRect(Math.min(a, b), RULER_PX, Math.abs(b - a), h - RULER_PX);
    ctx.strokeStyle = colors.selEdge;
    ctx.lineWidth = 1.5;
    for (const x of [a, b]) {
      ctx.beginPath();
      ctx.moveTo(x, RULER_PX);
      ctx.lineTo(x, h);
      ctx.stroke();
    }
  }
  if (f.cues && f.duration > 0) {
    ctx.font = '9px Roboto, sans-serif';
    ctx.textBaseline = 'bottom';
    for (const c of f.cues) {
      const x = Math.max(0, Math.min(1, c.position / f.duration)) * w;
      ctx.strokeStyle = cueColor(c.kind);
      ctx.fillStyle = cueColor(c.kind);
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(x, 0);
      ctx.lineTo(x, h);
      ctx.stroke();
      ctx.fillText((c.label || c.kind).slice(0, 10), Math.min(x + 2, w - 40), RULER_PX - 1);
    }
  }
}
