// A small sample library made with sox for the library pages' browser tests:
// chords in a known key and drum loops at a known tempo, both written into
// the names the way sample packs do. It is added to the running program once
// and analysed before any test uses it.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Skip, eventually } from './harness.mjs';

// Root frequencies of the chords: [key name, root Hz, minor?]
const KEYS = [
  ['Am', 220, true],
  ['C', 261.63, false],
  ['Em', 164.81, true],
  ['G', 196, false],
  ['Dm', 146.83, true],
  ['F', 174.61, false],
];
const TEMPOS = [90, 120, 140];

function sox(args) {
  execFileSync('sox', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

/** A chord on the key's root, a little longer for each index so that no two files are alike. */
export function writeChord(path, rootHz, minor, seconds) {
  const third = rootHz * (minor ? 1.1892 : 1.2599);
  const fifth = rootHz * 1.4983;
  sox(['-n', '-r', '44100', '-b', '16', path, 'synth', String(seconds), 'sine', String(rootHz), 'sine', String(third), 'sine', String(fifth), 'remix', '-', 'gain', '-6']);
}

/** Noise clicks on every beat for two bars. */
export function writeLoop(path, bpm) {
  const beat = 60 / bpm;
  sox(['-n', '-r', '44100', '-b', '16', '-c', '1', path, 'synth', '0.03', 'noise', 'fade', '0', '0.03', '0.025', 'pad', '0', (beat - 0.03).toFixed(4), 'repeat', '7']);
}

/** Writes the library under `dir`; returns the file paths. */
export function makeFixtureLibrary(dir) {
  mkdirSync(dir, { recursive: true });
  const files = [];
  let n = 0;
  for (const [key, hz, minor] of KEYS) {
    for (const bpm of TEMPOS) {
      n++;
      const chord = join(dir, `Chord_${key}_${bpm}bpm_${String(n).padStart(2, '0')}.wav`);
      writeChord(chord, hz, minor, 1.5 + n * 0.05);
      files.push(chord);
      const loop = join(dir, `Drum_Loop_${bpm}bpm_${key}_${String(n).padStart(2, '0')}.wav`);
      writeLoop(loop, bpm);
      files.push(loop);
    }
  }
  return files;
}

const MIB = 1024 * 1024;

/**
 * Three files longer than 1 MiB under dir/Dupes: an original, its exact copy
 * in a subfolder, and a file of the same size and the same first MiB whose
 * tail differs (its last 4 KiB of audio inverted bitwise).
 */
export function writeDuplicateFixture(dir) {
  const dupes = join(dir, 'Dupes');
  mkdirSync(join(dupes, 'Copies'), { recursive: true });
  const original = join(dupes, 'Long_Pad_Am_100bpm.wav');
  writeChord(original, 110, true, 15);
  const copy = join(dupes, 'Copies', 'Long_Pad_Am_100bpm copy.wav');
  copyFileSync(original, copy);
  const bytes = readFileSync(original);
  if (bytes.length <= MIB + 4096) throw new Error(`the duplicate fixture is too short: ${bytes.length} bytes`);
  const twin = Buffer.from(bytes);
  for (let i = twin.length - 4096; i < twin.length; i++) twin[i] ^= 0xff;
  const headTwin = join(dupes, 'Long_Pad_Am_100bpm_alt.wav');
  writeFileSync(headTwin, twin);
  return { original, copy, headTwin };
}

/** A bound call made the way the page makes it, from the test's side. */
export async function callProgram(page, program, path, args = []) {
  const r = await page.request.post(`${program.origin}/_call/${path}`, { headers: { Origin: program.origin }, data: args });
  return r.json();
}

/** Throws Skip when the program does not offer the method yet. */
export function skipIfUnknown(reply, method) {
  if (typeof reply?.error === 'string' && reply.error.startsWith(`unknown method ${method}`)) {
    throw new Skip(`the program does not offer ${method} yet ("${reply.error}")`);
  }
  return reply;
}

/** The result of a call that must succeed. */
export async function resultOf(page, program, path, args = []) {
  const reply = skipIfUnknown(await callProgram(page, program, path, args), path);
  if (reply.error !== undefined) throw new Error(`${path} failed: ${reply.error}`);
  return reply.result;
}

const added = new Map();

/**
 * Adds the fixture library to the program (once per program) and waits until
 * every file is scanned and analysed. Resolves to { dir, files, dupes }.
 */
export function ensureFixtureLibrary(page, program) {
  if (!added.has(program.home)) {
    const p = (async () => {
      const dir = join(program.home, 'Samples', 'Fixture');
      const files = makeFixtureLibrary(dir);
      const dupes = writeDuplicateFixture(dir);
      files.push(dupes.original, dupes.copy, dupes.headTwin);
      await resultOf(page, program, 'library/AddFolder', [dir]);
      await waitForLibrary(page, program, files.length);
      return { dir, files, dupes };
    })();
    added.set(program.home, p);
    // A failed set-up (or a skip) is tried again by the next suite.
    p.catch(() => added.delete(program.home));
  }
  return added.get(program.home);
}

/** Waits until the library holds `count` samples and nothing waits for analysis. */
export async function waitForLibrary(page, program, count, timeoutMs = 180_000) {
  // Asked once outside the polling, so that a method the program lacks skips at once.
  for (const m of ['library/CountSamples', 'library/IsScanning', 'library/IsAnalyzing', 'library/CountPendingAnalysis']) {
    await resultOf(page, program, m);
  }
  await eventually(async () => (await resultOf(page, program, 'library/CountSamples')) >= count, `${count} samples scanned`, timeoutMs);
  await eventually(
    async () =>
      !(await resultOf(page, program, 'library/IsScanning')) &&
      !(await resultOf(page, program, 'library/IsAnalyzing')) &&
      (await resultOf(page, program, 'library/CountPendingAnalysis')) === 0,
    'the analysis of the fixture library',
    timeoutMs,
  );
}

/** A complete sample filter, as the page's facade sends it. */
export function sampleFilter(over = {}) {
  return {
    folderId: 0, search: '', limit: 500, offset: 0, sortBy: 'name', sortDir: 'asc', key: '', scale: '', keyScales: [],
    bpmMin: 0, bpmMax: 0, brightnessMin: 0, brightnessMax: 0, durationMin: 0, durationMax: 0, loopOnly: false,
    oneShotOnly: false, favoritesOnly: false, ids: [], tag: '', tags: [], tagMode: 'all', pathSegments: [], pathMode: 'all',
    ...over,
  };
}

/** The library's sample stored under the path. */
export async function sampleAt(page, program, path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const rows = (await resultOf(page, program, 'library/ListSamples', [sampleFilter({ search: name.replace(/\.wav$/, '') })])) ?? [];
  const row = rows.find((r) => r.path === path);
  if (!row) throw new Error(`no sample at ${path} (found ${rows.map((r) => r.path).join(', ')})`);
  return row;
}
