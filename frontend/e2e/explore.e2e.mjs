// The Explore page's samples galaxy and dashboard in a real browser against
// the real program: once the shared fixture library is analysed, the galaxy
// must draw it (WebGL through SwiftShader), show a hovered sample and
// box-select, and the dashboard must count what the library holds.
import { join } from 'node:path';
import { Skip, assert, assertEqual, createSuite, eventually } from './harness.mjs';
import { callProgram, resultOf, sampleFilter } from './calls.mjs';
import { ensureFixtureLibrary } from './fixture_library.mjs';

const suite = createSuite();
export default suite;

const BACKGROUND = [12, 12, 16];
const MAX_POINTS = 8000;

/** The fixture library, on the map once every sample of it is analysed. */
async function ensureLibrary(ctx) {
  const { page, program } = ctx;
  const args = [sampleFilter({ limit: 0 }), MAX_POINTS];
  const probe = await callProgram(page, program, 'library/GetExploreData', args);
  if (/unknown method/i.test(String(probe?.error ?? ''))) throw new Skip('library/GetExploreData is not offered by this build');
  const fixture = await ensureFixtureLibrary(ctx);
  await eventually(
    async () => (await resultOf(page, program, 'library/GetExploreData', args))?.analyzed === fixture.count,
    `all ${fixture.count} samples analysed and on the map`,
    30_000,
  );
  return fixture;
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
  const { names, count } = await ensureLibrary(ctx);
  const canvas = await openGalaxy(page, program, count);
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
  const { count } = await ensureLibrary(ctx);
  const canvas = await openGalaxy(page, program, count);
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
  assert(n >= 1 && n <= count, `box selection of ${n} points`);
  await page.getByRole('button', { name: 'Browse selection' }).click();
  await eventually(async () => new URL(page.url()).pathname === '/', 'the Library page');
  await page.getByText(`Clear selection (${n})`, { exact: true }).waitFor({ timeout: 10_000 });
  await page.getByText(`Opened Library with ${n} selected sample(s)`, { exact: true }).first().waitFor({ timeout: 5000 });
});

suite.test('explore: the dashboard counts what the library holds', async (ctx) => {
  const { page, program } = ctx;
  const { count: want } = await ensureLibrary(ctx);
  await openGalaxy(page, program, want);
  await page.getByRole('tab', { name: /Dashboard/ }).click();
  const card = (caption) => page.locator(`[data-card="${caption}"]`);
  await card('Total samples').waitFor({ timeout: 10_000 });
  const count = await resultOf(page, program, 'library/CountSamples');
  assertEqual(count, want, 'CountSamples');
  const value = async (caption) => (await card(caption).locator('p').first().textContent())?.trim();
  assertEqual(await value('Total samples'), String(count), 'Total samples');
  assertEqual(await value('Analyzed'), '100%', 'Analyzed');
  const folders = (await resultOf(page, program, 'library/ListFolders')) ?? [];
  await card('Total samples').getByText(`${folders.length} folders`, { exact: true }).waitFor();
  const stats = await resultOf(page, program, 'library/GetLibraryStats');
  assertEqual(await value('Loops / one-shots'), `${stats.loops ?? 0} / ${stats.oneShots ?? 0}`, 'Loops / one-shots');
});
