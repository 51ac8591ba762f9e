// The suites' sample library: a few dozen short sounds made with sox, their
// names carrying keys and tempi, added once through the test shell's folder
// dialog and waited for until the background analysis has seen every file.
// Two files are planted for the duplicates flow: an exact copy of a kick,
// and a long texture whose first MiB and size match another's while its
// tail differs.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, openSync, writeSync, closeSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { eventually } from './harness.mjs';

const RATE = ['-r', '44100', '-c', '1', '-b', '16'];

function sox(out, ...effects) {
  execFileSync('sox', ['-n', ...RATE, out, ...effects], { stdio: ['ignore', 'ignore', 'pipe'] });
}

// A chord of the given frequencies, mixed to one channel.
function chord(out, seconds, freqs) {
  const synth = ['synth', String(seconds)];
  for (const f of freqs) synth.push('sine', String(f));
  execFileSync('sox', ['-n', '-r', '44100', '-c', String(freqs.length), '-b', '16', out, ...synth, 'remix', '-', 'fade', '0.05', String(seconds), '0.3', 'vol', '0.6'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
}

// A click on every beat of the tempo for the given number of beats.
function beatLoop(out, bpm, beats, freq) {
  const beat = 60 / bpm;
  const hit = 0.06;
  sox(out, 'synth', String(hit), 'sine', String(freq), 'fade', '0', String(hit), String(hit * 0.9), 'pad', '0', (beat - hit).toFixed(4), 'repeat', String(beats - 1));
}

const NOTES = { C: 261.63, D: 293.66, E: 329.63, F: 349.23, G: 392.0, A: 440.0, B: 493.88 };
const third = (root, minor) => root * (minor ? 2 ** (3 / 12) : 2 ** (4 / 12));
const fifth = (root) => root * 2 ** (7 / 12);

/** The fixture's files by group, relative to its folder. */
export const FIXTURE = {
  kicks: ['Kick 01.wav', 'Kick 02.wav', 'Kick 03.wav', 'Kick 04.wav', 'Kick 05.wav', 'Kick 06.wav'],
  hats: ['Hat 01.wav', 'Hat 02.wav', 'Hat 03.wav', 'Hat 04.wav', 'Hat 05.wav', 'Hat 06.wav'],
  pads: [
    ['Pad C major 90bpm.wav', 'C', false],
    ['Pad A minor 100bpm.wav', 'A', true],
    ['Pad G major 120bpm.wav', 'G', false],
    ['Pad E minor 128bpm.wav', 'E', true],
    ['Pad F major 140bpm.wav', 'F', false],
    ['Pad D minor 174bpm.wav', 'D', true],
  ],
  loops: [
    ['Drum Loop 90 BPM.wav', 90],
    ['Drum Loop 120 BPM.wav', 120],
    ['Drum Loop 128 BPM.wav', 128],
    ['Perc Loop 140 BPM.wav', 140],
    ['Perc Loop 174 BPM.wav', 174],
  ],
  duplicate: ['Kick 01.wav', 'Copies/Kick 01 copy.wav'],
  sameHead: ['Textures/Texture Long.wav', 'Textures/Texture Long Alt.wav'],
};

export function fixtureFileCount() {
  return FIXTURE.kicks.length + FIXTURE.hats.length + FIXTURE.pads.length + FIXTURE.loops.length + 1 + 2;
}

/** Writes the fixture's files into dir. */
export function makeFixtureFolder(dir) {
  mkdirSync(join(dir, 'Copies'), { recursive: true });
  mkdirSync(join(dir, 'Textures'), { recursive: true });
  FIXTURE.kicks.forEach((name, i) => {
    sox(join(dir, name), 'synth', '0.45', 'sine', `${150 + i * 10}:${40 + i * 3}`, 'fade', 'q', '0.003', '0.45', '0.4', 'vol', '0.9');
  });
  FIXTURE.hats.forEach((name, i) => {
    sox(join(dir, name), 'synth', String(0.08 + i * 0.02), 'whitenoise', 'highpass', String(6000 + i * 500), 'fade', '0', String(0.08 + i * 0.02), String(0.07 + i * 0.02), 'vol', '0.5');
  });
  for (const [name, note, minor] of FIXTURE.pads) {
    const root = NOTES[note];
    chord(join(dir, name), 3, [root / 2, root, third(root, minor), fifth(root)]);
  }
  FIXTURE.loops.forEach(([name, bpm], i) => beatLoop(join(dir, name), bpm, 16, 70 + i * 30));
  copyFileSync(join(dir, FIXTURE.duplicate[0]), join(dir, FIXTURE.duplicate[1]));
  // About 1.6 MB of noise; the second file differs only in its last bytes.
  const [long, alt] = FIXTURE.sameHead.map((n) => join(dir, n));
  sox(long, 'synth', '18', 'brownnoise', 'vol', '0.3');
  copyFileSync(long, alt);
  const size = statSync(alt).size;
  const fd = openSync(alt, 'r+');
  writeSync(fd, Buffer.alloc(4096, 0x11), 0, 4096, size - 4096);
  closeSync(fd);
}

/** Calls a bound method from inside the page (its cookie and origin). */
export async function call(page, service, method, args = []) {
  return page.evaluate(
    async ([s, m, a]) => {
      const res = await fetch(`/_call/${s}/${m}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(a),
      });
      const body = await res.json();
      if (body.error !== undefined) throw new Error(`${s}/${m}: ${body.error}`);
      return body.result;
    },
    [service, method, args],
  );
}

/** Queues the test shell's answers to the next dialogs. */
export async function answerDialogs(page, program, answers) {
  const res = await page.request.post(`${program.origin}/_test/dialog`, {
    headers: { Origin: program.origin },
    data: { answers },
  });
  if (!res.ok()) throw new Error(`queue dialog answers: ${res.status()}`);
}

/**
 * Adds the fixture folder through the folder picker once per program and
 * waits until every file is stored and analysed. Later callers get the same
 * folder. The page must already be booted.
 */
export async function ensureFixtureLibrary(ctx) {
  if (ctx.fixture) return ctx.fixture;
  const { page, program } = ctx;
  const dir = join(program.home, 'Fixture Samples');
  mkdirSync(dir, { recursive: true });
  makeFixtureFolder(dir);
  await answerDialogs(page, program, [[dir]]);
  const picked = await call(page, 'library', 'PickFolder');
  const folderId = await call(page, 'library', 'AddFolder', [picked]);
  const want = fixtureFileCount();
  await waitForAnalysis(page, want);
  ctx.fixture = { dir, folderId, count: want };
  return ctx.fixture;
}

/** Waits until `count` samples are stored and each has been analysed. */
export async function waitForAnalysis(page, count, timeoutMs = 120_000) {
  await eventually(
    async () => {
      const rows = (await call(page, 'library', 'ListSamples', [{ limit: 1000 }])) ?? [];
      return rows.length === count && rows.every((s) => s.analyzedAt != null);
    },
    `${count} analysed samples`,
    timeoutMs,
  );
}
