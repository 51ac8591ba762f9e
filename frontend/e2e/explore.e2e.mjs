// The Explore page's samples galaxy and dashboard in a real browser against
// the real program: a small library made with sox is added through the test
// shell's folder dialog and analysed, then the galaxy must draw it (WebGL
// through SwiftShader), show a hovered sample, box-select, and the dashboard
// must count what the library holds.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Skip, assert, assertEqual, createSuite, eventually } from './harness.mjs';

const suite = createSuite();
export default suite;

const KEYS = ['C', 'G', 'D', 'A', 'E', 'B', 'F#', 'Db', 'Ab', 'Eb', 'Bb', 'F'];
const SEMITONES = { C: -9, 'C#': -8, Db: -8, D: -7, Eb: -6, E: -5, F: -4, 'F#': -3, G: -2, Ab: -1, A: 0, Bb: 1, B: 2 };
const TEMPOS = [90, 100, 110, 120, 128, 140, 150, 160, 170, 174, 85, 95];
const VOICES = [
  // name, sox wave, minor scale, seconds
  ['lead', 'sawtooth', false, 1.2],
  ['pad', 'sine', true, 3.0],
  ['pluck', 'square', true, 0.6],
];
const BACKGROUND = [12, 12, 16];

const filterDefaults = {
  folderId: 0, search: '', limit: 0, offset: 0, sortBy: 'name', sortDir: 'asc', key: '', scale: '', keyScales: [],
  bpmMin: 0, bpmMax: 0, brightnessMin: 0, brightnessMax: 0, durationMin: 0, durationMax: 0, loopOnly: false,
  oneShotOnly: false, favoritesOnly: false, ids: [], tag: '', tags: [], tagMode: 'all', pathSegments: [], pathMode: 'all',
};

async function call(page, program, method, ...args) {
  const res = await page.request.post(`${program.origin}/_call/library/${method}`, {
    headers: { Origin: program.origin },
    data: args,
  });
  const body = await res.json().catch(() => ({}));
  return { status: res.status(), body };
}

async function result(page, program, method, ...args) {
  const { status, body } = await call(page, program, method, ...args);
  if (status !== 200 || 'error' in body) throw new Error(`library/${method}: ${status} ${JSON.stringify(body)}`);
  return body.result;
}

/** Tones named the way producers name them ("pad_Am_120bpm.wav"), one per key and voice. */
function makeFixture(dir) {
  mkdirSync(dir, { recursive: true });
  const names = [];
  KEYS.forEach((key, i) => {
    for (const [voice, wave, minor, seconds] of VOICES) {
      const name = `${voice}_${key}${minor ? 'm' : ''}_${TEMPOS[i]}bpm.wav`;
      const freq = (440 * 2 ** (SEMITONES[key] / 12)).toFixed(2);
      execFileSync('sox', [
        '-n', '-r', '44100', '-b', '16', '-c', '1', join(dir, name),
        'synth', String(seconds), wave, freq, 'fade', '0.005', String(seconds), '0.05', 'vol', '0.5',
      ]);
      names.push(name);
    }
  });
  return names;
}

let library = null;

/** The fixture library, added and analysed once for every test of this file. */
async function ensureLibrary({ page, program }) {
  if (library) {
    if (library instanceof Error) throw library;
    return library;
  }
  try {
    await page.goto(program.bootURL);
    const probe = await call(page, program, 'GetExploreData', filterDefaults, 8000);
    if (probe.status === 404 || /unknown method/i.test(String(probe.body?.error ?? ''))) {
      throw new Skip('library/GetExploreData is an unknown method in this build; run again once the explore backend is merged');
    }
    const dir = join(program.home, 'explore-fixture');
    const names = makeFixture(dir);
    await page.request.post(`${program.origin}/_test/dialog`, { headers: { Origin: program.origin }, data: { answers: [[dir]] } });
    await page.goto(`${program.origin}/`);
    await page.getByRole('button', { name: 'Add Folder' }).click();
    // The scan enriches the names and starts the analysis on its own.
    await eventually(
      async () => (await result(page, program, 'GetExploreData', filterDefaults, 8000))?.analyzed === names.length,
      `all ${names.length} fixture samples analysed and on the map`,
      180_000,
    );
    library = { dir, names };
    return library;
  } catch (err) {
    library = err;
    throw err;
  }
}

async function openGalaxy(page, program, count) {
  await page.goto(`${program.origin}/explore`);
  await page.getByText(`${count} / ${count} analyzed`, { exact: true }).waitFor({ timeout: 15_000 });
  const canvas = page.locator('[data-testid="galaxy-view"] canvas');
  await canvas.waitFor({ timeout: 10_000 });
  return canvas;
}

/** Pixels of the drawn canvas that are not background, and a few bright spots well apart, from a screenshot. */
async function brightSpots(page, canvas) {
  const png = await canvas.screenshot();
  return page.evaluate(
    async ({ data, bg }) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      const bright = [];
      for (let y = 0; y < c.height; y++) {
        for (let x = 0; x < c.width; x++) {
          const i = (y * c.width + x) * 4;
          const d = Math.max(Math.abs(px[i] - bg[0]), Math.abs(px[i + 1] - bg[1]), Math.abs(px[i + 2] - bg[2]));
          if (d > 40) lit++;
          if (d > 120) bright.push([x, y, d]);
        }
      }
      bright.sort((a, b) => b[2] - a[2]);
      const spots = [];
      for (const [x, y] of bright) {
        if (spots.every(([sx, sy]) => Math.hypot(sx - x, sy - y) > 12)) spots.push([x, y]);
        if (spots.length >= 40) break;
      }
      return { lit, spots, width: c.width, height: c.height, dpr: window.devicePixelRatio };
    },
    { data: png.toString('base64'), bg: BACKGROUND },
  );
}

suite.test('explore: the galaxy draws the analysed library and a hovered point shows its sample', async (ctx) => {
  const { page, program } = ctx;
  const { names } = await ensureLibrary(ctx);
  const canvas = await openGalaxy(page, program, names.length);
  assertEqual(await page.getByText('The galaxy needs WebGL', { exact: false }).count(), 0, 'WebGL message');
  // Let a few frames draw (the camera damps into place).
  await page.waitForTimeout(600);
  const shot = await brightSpots(page, canvas);
  assert(shot.lit > 50, `the galaxy canvas is blank: ${shot.lit} lit pixels of ${shot.width}×${shot.height}`);
  assert(shot.spots.length > 0, 'no bright point on the canvas');
  if (ctx.artifacts) await canvas.screenshot({ path: join(ctx.artifacts, 'explore-galaxy.png') }).catch(() => {});

  const box = await canvas.boundingBox();
  const scale = shot.width / box.width;
  let shown = null;
  for (const [x, y] of shot.spots) {
    await page.mouse.move(box.x + x / scale, box.y + y / scale);
    const tip = page.locator('[data-testid="galaxy-view"] [role="tooltip"]');
    if (await tip.waitFor({ timeout: 400 }).then(() => true, () => false)) {
      shown = (await tip.locator('div').first().textContent())?.trim();
      break;
    }
  }
  assert(shown, 'no tooltip over any drawn point');
  assert(names.includes(shown), `the tooltip names ${JSON.stringify(shown)}, not a fixture sample`);
});

suite.test('explore: Shift + drag selects the points in the box and Browse selection opens them in the Library', async (ctx) => {
  const { page, program } = ctx;
  const { names } = await ensureLibrary(ctx);
  const canvas = await openGalaxy(page, program, names.length);
  await page.waitForTimeout(600);
  const box = await canvas.boundingBox();
  await page.keyboard.down('Shift');
  await page.mouse.move(box.x + 2, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2, { steps: 8 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  const line = page.getByText(/^\d+ selected$/);
  await line.waitFor({ timeout: 5000 });
  const n = Number((await line.textContent()).split(' ')[0]);
  assert(n >= 1 && n <= names.length, `box selection of ${n} points`);
  await page.getByRole('button', { name: 'Browse selection' }).click();
  await eventually(async () => new URL(page.url()).pathname === '/', 'the Library page');
  await page.getByText(`Clear selection (${n})`, { exact: true }).waitFor({ timeout: 10_000 });
  await page.getByText(`Opened Library with ${n} selected sample(s)`, { exact: true }).first().waitFor({ timeout: 5000 });
});

suite.test('explore: the dashboard counts what the library holds', async (ctx) => {
  const { page, program } = ctx;
  const { names } = await ensureLibrary(ctx);
  await openGalaxy(page, program, names.length);
  await page.getByRole('tab', { name: /Dashboard/ }).click();
  const card = (caption) => page.locator(`[data-card="${caption}"]`);
  await card('Total samples').waitFor({ timeout: 10_000 });
  const count = await result(page, program, 'CountSamples');
  assertEqual(count, names.length, 'CountSamples');
  const value = async (caption) => (await card(caption).locator('p').first().textContent())?.trim();
  assertEqual(await value('Total samples'), String(count), 'Total samples');
  assertEqual(await value('Analyzed'), '100%', 'Analyzed');
  await card('Total samples').getByText('1 folders', { exact: true }).waitFor();
  const stats = await result(page, program, 'GetLibraryStats');
  assertEqual(await value('Loops / one-shots'), `${stats.loops ?? 0} / ${stats.oneShots ?? 0}`, 'Loops / one-shots');
});
