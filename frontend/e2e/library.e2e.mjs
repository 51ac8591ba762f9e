// The Library page on a real sample library: add a folder through the test
// shell's picker, let the background analysis finish, then filter, search,
// sort, open, play, trim and find similar sounds in the browser.
import { join } from 'node:path';
import { existsSync } from 'node:fs';
import { Skip, assert, assertEqual, createSuite, eventually } from './harness.mjs';
import { answerDialogs, callProgram, listSamples, resultOf, skipIfUnknown } from './calls.mjs';
import { FIXTURE, ensureFixtureLibrary, waitForLibrary } from './fixture_library.mjs';

const suite = createSuite();
export default suite;

// Cell positions in a row: favourite, colour dot, name, tags, duration, key, tempo.
const NAME_CELL = 2;
const BPM_CELL = 6;
const table = (page) => page.locator('[role="table"][aria-label="Samples"]');
const rowNames = (page) =>
  table(page)
    .locator('[role="rowgroup"] [role="row"]')
    .evaluateAll(
      (rows, cell) =>
        rows
          .map((r) => ({ i: Number(r.getAttribute('data-index')), name: r.children[cell]?.textContent ?? '' }))
          .sort((a, b) => a.i - b.i)
          .map((r) => r.name),
      NAME_CELL,
    );
const shown = async (page) => Number((await page.getByText(/^\d+ shown$/).first().textContent()).split(' ')[0]);

async function openLibrary(page, origin) {
  if (new URL(page.url()).pathname !== '/') await page.goto(`${origin}/`);
  await page.locator('main [data-page="Library"]').waitFor({ timeout: 10_000 });
}

// The page's own way in: the button opens the picker the test shell answers.
async function addThroughButton(page, program, dir) {
  await answerDialogs(page, program, [[dir]]);
  await page.getByRole('button', { name: 'Add Folder' }).click();
}

suite.test('a folder added through the picker is scanned and analysed into the table', async (ctx) => {
  const { page, program } = ctx;
  // Watch the audio element the player makes, for the playback test below.
  await page.addInitScript(() => {
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (...args) {
      this.addEventListener('playing', () => (window.__mtPlaying = (window.__mtPlaying ?? 0) + 1), { once: true });
      return play.apply(this, args);
    };
  });
  await page.goto(`${program.origin}/`);
  await openLibrary(page, program.origin);
  skipIfUnknown(await callProgram(page, program, 'library/CountSamples'), 'library/CountSamples');
  const fixture = await ensureFixtureLibrary(ctx, addThroughButton);
  ctx.fixture = fixture;
  await eventually(async () => (await shown(page)) === fixture.count, `${fixture.count} rows shown`, 15_000);
  const folders = await resultOf(page, program, 'library/ListFolders');
  assertEqual(folders.map((f) => [f.path, f.sampleCount]), [[fixture.dir, fixture.count]], 'stored folders');
  await page.screenshot({ path: join(ctx.artifacts, 'library.png') }).catch(() => {});
});

suite.test('search narrows the table to matching names', async (ctx) => {
  const { page } = ctx;
  if (!ctx.fixture) throw new Skip('no fixture library');
  const box = page.getByLabel('Search samples');
  const kicks = ctx.fixture.names.filter((n) => /kick/i.test(n)).length;
  await box.fill('kick');
  await eventually(async () => (await shown(page)) === kicks, `${kicks} kicks`, 10_000);
  const names = await rowNames(page);
  assert(names.every((n) => /kick/i.test(n)), `rows not matching the search: ${names}`);
  await box.fill('');
  await eventually(async () => (await shown(page)) === ctx.fixture.count, 'all rows again', 10_000);
});

suite.test('sorting by name and by tempo orders the rows', async (ctx) => {
  const { page } = ctx;
  if (!ctx.fixture) throw new Skip('no fixture library');
  const header = (name) => table(page).locator('[role="columnheader"]', { hasText: new RegExp(`^${name}`) });
  await header('Name').click();
  let names = [];
  await eventually(async () => {
    names = await rowNames(page);
    const sorted = [...names].sort((a, b) => a.localeCompare(b, 'en', { sensitivity: 'base' }));
    return names.length > 3 && JSON.stringify(names) === JSON.stringify(sorted);
  }, 'rows ascending by name', 10_000);
  await header('Name').click();
  await eventually(async () => {
    const now = await rowNames(page);
    return now[0] === names[names.length - 1];
  }, 'rows descending by name', 10_000);
  // Tempo: the rows with a tempo come first, slowest first.
  await header('BPM').click();
  await eventually(async () => {
    const bpms = await table(page)
      .locator('[role="rowgroup"] [role="row"]')
      .evaluateAll(
        (rows, cell) =>
          rows
            .sort((a, b) => Number(a.getAttribute('data-index')) - Number(b.getAttribute('data-index')))
            .map((r) => Number(r.children[cell]?.textContent || NaN))
            .filter((n) => !Number.isNaN(n) && n > 0),
        BPM_CELL,
      );
    return bpms.length >= 5 && bpms.every((b, i) => i === 0 || bpms[i - 1] <= b);
  }, 'rows ascending by tempo', 10_000);
});

suite.test('the key filter keeps samples of that key and scale', async (ctx) => {
  const { page, program } = ctx;
  if (!ctx.fixture) throw new Skip('no fixture library');
  const [padName, key, scale] = FIXTURE.pads.find(([, , sc]) => sc === 'minor');
  const otherPads = FIXTURE.pads.filter(([, k, sc]) => k !== key || sc !== scale).map(([n]) => n);
  // What the program itself keeps for that key and scale.
  const want = (await listSamples(page, program, { key, scale })).map((s) => s.name).sort();
  assert(want.includes(padName) && !want.some((n) => otherPads.includes(n)), `the program's ${key} ${scale} samples: ${want}`);
  if (!(await page.locator('[aria-label="Filters"]').isVisible())) await page.getByRole('button', { name: 'Show filters' }).click();
  await page.getByRole('combobox', { name: 'Key' }).click();
  await page.getByRole('option', { name: key, exact: true }).click();
  await page.getByRole('combobox', { name: 'Scale' }).click();
  await page.getByRole('option', { name: scale[0].toUpperCase() + scale.slice(1), exact: true }).click();
  let names = [];
  await eventually(async () => {
    names = await rowNames(page);
    return JSON.stringify([...names].sort()) === JSON.stringify(want);
  }, `the ${key} ${scale} rows ${want}`, 10_000).catch((err) => {
    throw new Error(`${err.message}; the table shows ${names}`);
  });
  await page.getByRole('button', { name: 'Clear filters' }).click();
  await eventually(async () => (await shown(page)) === ctx.fixture.count, 'all rows again', 10_000);
});

suite.test('a sample opens in the details, plays, and a selection is saved as a new file', async (ctx) => {
  const { page, program } = ctx;
  if (!ctx.fixture) throw new Skip('no fixture library');
  const source = FIXTURE.pads[0][0];
  const base = source.replace(/\.wav$/, '');
  if (!(await page.locator('[aria-label="Details"]').first().isVisible())) await page.getByRole('button', { name: 'Show details' }).click();
  await table(page).locator('[role="row"]', { hasText: base }).first().click();
  await page.locator('[aria-label="Details"]').getByText(source).first().waitFor({ timeout: 10_000 });
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await eventually(() => page.evaluate(() => (window.__mtPlaying ?? 0) > 0), 'the audio element playing', 15_000);
  // A short sound may have ended already.
  const stop = page.getByRole('button', { name: 'Stop', exact: true });
  if (await stop.isVisible()) await stop.click();
  // Drag across the middle of the waveform to select a range.
  const canvas = page.getByTestId('player-canvas');
  const box = await canvas.boundingBox();
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.getByRole('button', { name: 'Save selection' }).click();
  await page.getByRole('button', { name: 'Save copy' }).click();
  const copy = ctx.fixture.path(`${base}_trim.wav`);
  await page.getByText(new RegExp(`^Saved ${base}_trim\\.wav \\(\\d+\\.\\d\\ds\\)$`)).first().waitFor({ timeout: 15_000 });
  // The copy is indexed at once and analysed by the library's next run.
  await eventually(async () => (await listSamples(page, program)).some((r) => r.path === copy), 'the trimmed copy indexed', 10_000);
  await page.getByRole('button', { name: 'Analyze', exact: true }).click();
  let stored = [];
  await eventually(async () => {
    stored = (await listSamples(page, program)).filter((r) => r.name.startsWith(base));
    return stored.length === 2 && stored.some((r) => r.path === copy && existsSync(r.path) && r.duration < 1.5);
  }, 'the trimmed copy stored beside its source', 15_000).catch((err) => {
    throw new Error(`${err.message}; stored: ${JSON.stringify(stored.map((r) => [r.path, r.duration]))}`);
  });
  ctx.fixture.noteAdded(copy);
  await waitForLibrary(page, program, ctx.fixture.count);
});

suite.test('similar to a kick puts its exact copy first', async (ctx) => {
  const { page } = ctx;
  if (!ctx.fixture) throw new Skip('no fixture library');
  const [kick, copy] = FIXTURE.duplicate.map((f) => f.slice(f.lastIndexOf('/') + 1).replace(/\.wav$/, ''));
  await page.getByLabel('Search samples').fill(kick);
  await eventually(async () => (await shown(page)) === 2, 'the kick and its copy', 10_000);
  await table(page).locator('[role="row"]').filter({ hasText: kick }).filter({ hasNotText: copy }).first().click();
  await page.getByLabel('Search samples').fill('');
  await page.getByRole('button', { name: 'Similar', exact: true }).click();
  await page.getByRole('button', { name: /^Clear similar \(\d+\)$/ }).waitFor({ timeout: 15_000 });
  // The search just cleared may narrow the rows for a moment.
  let names = [];
  await eventually(async () => {
    names = await rowNames(page);
    return names.length > 2;
  }, 'the nearest sounds listed', 10_000).catch((err) => {
    throw new Error(`${err.message}; rows: ${names}`);
  });
  assert(names[0].startsWith(copy), `nearest sounds: ${names.slice(0, 5)}`);
  await page.getByRole('button', { name: /^Clear similar/ }).click();
});
