import { act, configure, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram, type Handler } from '../test/fakeProgram';
import { renderInFrame } from '../test/renderFrame';
import { chipTone, freqLabels, rulerStep, rulerTicks, strokes, timeAxisStep, trimCopyName, wordTone } from './playerDraw';
import { offsetApplies, WaveformPlayer, type PlayerItem } from './WaveformPlayer';

// Whole views render slowly on a loaded build machine.
configure({ asyncUtilTimeout: 5000 });

describe('player rules', () => {
  it.each([
    [0.5, 0.1],
    [1, 0.1],
    [2.4, 0.25],
    [9, 1],
    [95, 10],
    [250, 30],
    [600, 60],
    [3600, 60],
  ])('a ruler over %s s steps by %s s', (duration, step) => {
    expect(rulerStep(duration)).toBe(step);
  });

  it('labels ticks with one decimal below a second and leaves out labels near the right edge', () => {
    expect(rulerTicks(1, 1000).map((t) => t.label)).toEqual(['0.0', '0.1', '0.2', '0.3', '0.4', '0.5', '0.6', '0.7', '0.8', '0.9', '']);
    expect(rulerTicks(20, 500).map((t) => t.label)).toEqual(['0', '2', '4', '6', '8', '10', '12', '14', '16', '18', '']);
    expect(rulerTicks(0, 500)).toEqual([]);
  });

  it.each([
    [11025, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
    [22050, [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22]],
    [48000, [0, 5, 10, 15, 20, 25, 30, 35, 40, 45]],
  ])('frequency labels up to %i Hz', (maxFreq, want) => {
    expect(freqLabels(maxFreq)).toEqual(want);
  });

  it.each([
    [5, 1],
    [9, 2],
    [200, 30],
    [4800, 600],
    [7200, 900],
  ])('the dialog time axis over %i s steps by %i s', (d, step) => {
    expect(timeAxisStep(d)).toBe(step);
  });

  it.each([
    ['Full spectrum', false, 'success', 'success'],
    ['Lossy (~128 kbps)', false, 'warning', 'warning'],
    ['Unknown', false, 'default', 'warning'],
    ['', false, 'default', 'warning'],
    ['Full spectrum', true, 'error', 'error'],
  ])('quality %j suspicious %s: chip %s, word %s', (q, sus, chip, word) => {
    expect([chipTone(q, sus), wordTone(q, sus)]).toEqual([chip, word]);
  });

  it('draws every stroke at least 1 px long and names a saved copy after the file', () => {
    const s = strokes([0, -0.5], [0, 0.5], 100, 50, 40);
    expect(s.map((x) => [x.x, x.y1 - x.y0])).toEqual([[0, 1], [50, 40]]);
    expect([trimCopyName('kick 01.WAV'), trimCopyName('noext')]).toEqual(['kick 01_trim.wav', 'noext_trim.wav']);
  });

  it.each([
    [100, 90, false],
    [100, 200, true],
    [0, 200, false],
    [100, 0, false],
  ])('a preview offset of %i s on %i s applies: %s', (offset, duration, applies) => {
    expect(offsetApplies(offset, duration)).toBe(applies);
  });
});

const item = (over: Partial<PlayerItem> = {}): PlayerItem => ({
  path: '/lib/kick.wav',
  name: 'kick.wav',
  ext: '.wav',
  duration: 10,
  format: 'wav',
  bitrate: null,
  bitDepth: 16,
  ...over,
});

let srcs: { el: HTMLMediaElement; src: string }[] = [];

function setUp(extra: Record<string, Handler> = {}) {
  srcs = [];
  const srcSetter = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src')!.set!;
  vi.spyOn(HTMLMediaElement.prototype, 'src', 'set').mockImplementation(function (this: HTMLMediaElement, v: string) {
    srcs.push({ el: this, src: v });
    srcSetter.call(this, v);
  });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockReturnValue({
    x: 0, y: 0, left: 0, top: 0, right: 1000, bottom: 96, width: 1000, height: 96, toJSON: () => ({}),
  });
  return fakeProgram({ 'player/WaveformStereo': () => ({ min: [0], max: [0], duration: 10 }), ...extra });
}

const canvas = () => screen.getByTestId('player-canvas');
const drag = (from: number, to: number) => {
  fireEvent.pointerDown(canvas(), { button: 0, clientX: from, pointerId: 1 });
  fireEvent.pointerMove(canvas(), { clientX: to, pointerId: 1 });
  fireEvent.pointerUp(canvas(), { clientX: to, pointerId: 1 });
};

// jsdom has no PointerEvent; a mouse event with a pointer id serves the canvas.
class TestPointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

beforeEach(() => {
  localStorage.clear();
  if (typeof window.PointerEvent === 'undefined') vi.stubGlobal('PointerEvent', TestPointerEvent);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('WaveformPlayer', () => {
  it('a click seeks, a drag selects, and a drag back to under the threshold clears', async () => {
    setUp();
    renderInFrame(<WaveformPlayer item={item()} />);
    await screen.findByText('0.00 / 10.00s');
    drag(200, 450);
    expect(screen.getByText('sel 2.50s')).toBeInTheDocument();
    const audio = srcs.at(-1)!.el;
    fireEvent.pointerDown(canvas(), { button: 0, clientX: 500, pointerId: 1 });
    fireEvent.pointerMove(canvas(), { clientX: 503, pointerId: 1 });
    fireEvent.pointerUp(canvas(), { clientX: 503, pointerId: 1 });
    expect(screen.queryByText(/^sel /)).toBeNull();
    expect(audio.currentTime).toBeCloseTo(5.03, 5);
    expect(screen.getByText('5.03 / 10.00s')).toBeInTheDocument();
    // a drag that starts and comes back within 0.004 of the width clears without seeking
    drag(200, 450);
    fireEvent.pointerDown(canvas(), { button: 0, clientX: 700, pointerId: 1 });
    fireEvent.pointerMove(canvas(), { clientX: 720, pointerId: 1 });
    fireEvent.pointerMove(canvas(), { clientX: 702, pointerId: 1 });
    fireEvent.pointerUp(canvas(), { clientX: 702, pointerId: 1 });
    expect(screen.queryByText(/^sel /)).toBeNull();
    expect(screen.getByText('5.03 / 10.00s')).toBeInTheDocument();
  });

  it.each([
    ['.WAV', false, 'Overwrite this file with the selection (destructive)'],
    ['.aif', true, 'Trimming supports WAV files only'],
  ])('trimming a %s file: disabled %s', async (ext, disabled, tip) => {
    setUp();
    renderInFrame(<WaveformPlayer item={item({ ext, name: `kick${ext}` })} />);
    await screen.findByText('0.00 / 10.00s');
    drag(100, 300);
    const button = screen.getByRole('button', { name: 'Trim in place' });
    expect(button.hasAttribute('disabled')).toBe(disabled);
    fireEvent.mouseOver(button.parentElement!);
    expect(await screen.findByRole('tooltip')).toHaveTextContent(tip);
    expect(screen.getByText(/drag to select a range/).textContent?.endsWith(' (WAV only for trimming)')).toBe(disabled);
  });

  it('a trim in place sends the range, plays the new version and tells the page', async () => {
    const p = setUp({ 'player/TrimSample': (o) => ({ path: (o as { path: string }).path, duration: 2 }) });
    const edited = vi.fn();
    renderInFrame(<WaveformPlayer item={item()} onEdited={edited} />);
    await screen.findByText('0.00 / 10.00s');
    for (const round of [1, 2]) {
      drag(100, 300);
      fireEvent.click(screen.getByRole('button', { name: 'Trim in place' }));
      expect(screen.getByText('Trim in place?')).toBeInTheDocument();
      fireEvent.click(screen.getByRole('button', { name: 'Overwrite' }));
      await waitFor(() => expect(edited).toHaveBeenCalledTimes(round));
      expect(screen.getAllByText('Trimmed to 2.00s').length).toBeGreaterThan(0);
      await waitFor(() => expect(srcs.at(-1)!.src).toMatch(new RegExp(`&v=${round}$`)));
      await screen.findByText('0.00 / 10.00s');
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    }
    const trims = p.calls.filter((c) => c.method === 'TrimSample').map((c) => c.args[0] as Record<string, number | boolean>);
    expect(trims[0]).toMatchObject({ path: '/lib/kick.wav', inPlace: true });
    expect([trims[0].startSec, trims[0].endSec]).toEqual([1, 3]);
    expect(edited).toHaveBeenCalledTimes(2);
  });

  it('a failed copy keeps the selection and shows the error', async () => {
    setUp({ 'player/TrimSample': () => Promise.reject(new Error('not a PCM WAV')) });
    renderInFrame(<WaveformPlayer item={item()} />);
    await screen.findByText('0.00 / 10.00s');
    drag(100, 300);
    fireEvent.click(screen.getByRole('button', { name: 'Save selection' }));
    expect(screen.getByText('kick_trim.wav')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Save copy' }));
    expect(await screen.findByText('Trim failed: not a PCM WAV')).toBeInTheDocument();
    expect(screen.getByText('sel 2.00s')).toBeInTheDocument();
  });

  it('asks for no waveform of an item passed within 60 ms, and loops at the end', async () => {
    const p = setUp();
    const { rerender } = renderInFrame(<WaveformPlayer item={item({ path: '/a.wav' })} />);
    rerender(<WaveformPlayer item={item({ path: '/b.wav' })} />);
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'WaveformStereo').map((c) => c.args)).toEqual([['/b.wav', 1200]]));
    const audio = srcs.at(-1)!.el;
    expect(srcs.at(-1)!.src).toBe('/_media/?path=%2Fb.wav');
    fireEvent.click(screen.getByRole('button', { name: 'Loop' }));
    const plays = vi.mocked(HTMLMediaElement.prototype.play).mock.calls.length;
    audio.currentTime = 9.9;
    act(() => void audio.dispatchEvent(new Event('ended')));
    expect(audio.currentTime).toBe(0);
    expect(vi.mocked(HTMLMediaElement.prototype.play).mock.calls.length).toBe(plays + 1);
  });

  it('seeks to a preview offset once the audio can play, and autoplays', async () => {
    setUp();
    renderInFrame(<WaveformPlayer item={item({ path: '/t.mp3', ext: '.mp3', duration: 200 })} autoplay previewOffset={100} hideEditing />);
    const audio = srcs.at(-1)!.el;
    Object.defineProperty(audio, 'duration', { value: 200, configurable: true });
    act(() => void audio.dispatchEvent(new Event('canplay')));
    expect(audio.currentTime).toBe(100);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Stop' })).toBeInTheDocument());
    expect(screen.getByText('Click to seek')).toBeInTheDocument();
  });
});
