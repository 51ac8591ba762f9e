// The suites' one sample library: a few dozen short sounds made with sox, their
// names carrying keys and tempi the way sample packs write them, plus two
// files planted for the duplicates flow: an exact copy of a kick, and a long
// texture whose size and first MiB match another's while its tail differs.
// It is added once per program, by the first suite that needs it, and
// waited for until the background work has seen every file.
import { execFileSync } from 'node:child_process';
import { closeSync, copyFileSync, mkdirSync, openSync, statSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { eventually } from './harness.mjs';
import { answerDialogs, resultOf } from './calls.mjs';

const RATE = ['-r', '44100', '-c', '1', '-b', '16'];

function sox(out, ...effects) {
  execFileSync('sox', ['-n', ...RATE, out, ...effects], { stdio: ['ignore', 'ignore', 'pipe'] });
}

/** A chord of the given frequencies, mixed to one channel. */
export function writeChord(out, seconds, freqs) {
  const synth = ['synth', String(seconds)];
  for (const f of freqs) synth.push('sine', String(f));
  execFileSync('sox', ['-n', '-r', '44100', '-c', String(freqs.length), '-b', '16', out, ...synth, 'remix', '-', 'fade', '0.05', String(seconds), '0.3', 'vol', '0.6'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
}

/** A click on every beat of the tempo for the given number of beats. */
function beatLoop(out, bpm, beats, freq) {
  const beat = 60 / bpm;
  const hit = 0.06;
  sox(out, 'synth', String(hit), 'sine', String(freq), 'fade', '0', String(hit), String(hit * 0.9), 'pad', '0', (beat - hit).toFixed(4), 'repeat', String(beats - 1));
}

const NOTES = { C: 261.63, D: 293.66, E: 329.63, F: 349.23, G: 392.0, A: 440.0, B: 493.88 };

/** Root, third and fifth of a triad with the root an octave lower as well. */
export function triad(note, minor) {
  const root = NOTES[note];
  return [root / 2, root, root * 2 ** ((minor ? 3 : 4) / 12), root * 2 ** (7 / 12)];
}

/** The fixture's files by group, relative to its folder. */
export const FIXTURE = {
  folder: 'Fixture Samples',
  kicks: ['Kick 01.wav', 'Kick 02.wav', 'Kick 03.wav', 'Kick 04.wav', 'Kick 05.wav', 'Kick 06.wav'],
  hats: ['Hat 01.wav', 'Hat 02.wav', 'Hat 03.wav', 'Hat 04.wav', 'Hat 05.wav', 'Hat 06.wav'],
  // name, key, scale: "Am" and "Cmaj" are the spellings the name parser reads.
  pads: [
    ['Pad Cmaj 90bpm.wav', 'C', 'major'],
    ['Pad Am 100bpm.wav', 'A', 'minor'],
    ['Pad Gmaj 120bpm.wav', 'G', 'major'],
    ['Pad Em 128bpm.wav', 'E', 'minor'],
    ['Pad Fmaj 140bpm.wav', 'F', 'major'],
    ['Pad Dm 174bpm.wav', 'D', 'minor'],
  ],
  loops: [
    ['Drum Loop 90 BPM.wav', 90],
    ['Drum Loop 120 BPM.wav', 120],
    ['Drum Loop 128 BPM.wav', 128],
    ['Perc Loop 140 BPM.wav', 140],
    ['Perc Loop 174 BPM.wav', 174],
  ],
  /** An exact copy: the one duplicate group of the library. */
  duplicate: ['Kick 01.wav', 'Copies/Kick 01 copy.wav'],
  /** Same size and first MiB, different tail: no duplicates. */
  sameHead: ['Textures/Texture Long.wav', 'Textures/Texture Long Alt.wav'],
};

/** Every file the fixture writes, relative to its folder. */
export function fixtureFiles() {
  return [
    ...FIXTURE.kicks,
    ...FIXTURE.hats,
    ...FIXTURE.pads.map(([n]) => n),
    ...FIXTURE.loops.map(([n]) => n),
    FIXTURE.duplicate[1],
    ...FIXTURE.sameHead,
  ];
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
  for (const [name, note, scale] of FIXTURE.pads) writeChord(join(dir, name), 3, triad(note, scale === 'minor'));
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

/** Adds a folder through the picker's bound calls, the way the page's button does. */
async function addThroughPicker(page, program, dir) {
  await answerDialogs(page, program, [[dir]]);
  const picked = await resultOf(page, program, 'library/PickFolder');
  await resultOf(page, program, 'library/AddFolder', [picked]);
}

const added = new Map();

/**
 * The fixture library of this program, added on the first call (by `add`,
 * given the page, the program and the folder) and waited for. Resolves to
 * { dir, path(rel), names, count, noteAdded(path) }: `names` and `count`
 * follow the files a suite adds beside the fixture's own.
 */
export function ensureFixtureLibrary({ page, program }, add = addThroughPicker) {
  if (!added.has(program.home)) {
    const p = (async () => {
      const dir = join(program.home, FIXTURE.folder);
      makeFixtureFolder(dir);
      const files = fixtureFiles().map((f) => join(dir, f));
      await add(page, program, dir);
      await waitForLibrary(page, program, files.length);
      return {
        dir,
        files,
        path: (rel) => join(dir, rel),
        get names() {
          return files.map((f) => f.slice(f.lastIndexOf('/') + 1));
        },
        get count() {
          return files.length;
        },
        /** Records a file that a test stored in the library beside the fixture's. */
        noteAdded(path) {
          files.push(path);
        },
      };
    })();
    added.set(program.home, p);
    // A failed set-up (or a skip) is tried again by the next suite.
    p.catch(() => added.delete(program.home));
  }
  return added.get(program.home);
}

/** Waits until the library holds `count` samples and no background run is busy with them. */
export async function waitForLibrary(page, program, count, timeoutMs = 180_000) {
  await eventually(async () => (await resultOf(page, program, 'library/CountSamples')) >= count, `${count} samples scanned`, timeoutMs);
  await eventually(
    async () =>
      !(await resultOf(page, program, 'library/IsScanning')) &&
      !(await resultOf(page, program, 'library/IsAnalyzing')) &&
      (await resultOf(page, program, 'library/CountPendingAnalysis')) === 0 &&
      !(await resultOf(page, program, 'library/IsTagging')),
    'the analysis of the fixture library',
    timeoutMs,
  );
}
