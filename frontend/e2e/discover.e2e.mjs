// The Discover page against the real program: a file dropped through the test
// shell onto the page's zone is analysed, not imported, and the search lists
// matching samples of the fixture library.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { assert, assertEqual, createSuite } from './harness.mjs';
import { callProgram, resultOf, skipIfUnknown } from './calls.mjs';
import { ensureFixtureLibrary, triad, writeChord } from './fixture_library.mjs';

const suite = createSuite();
export default suite;

async function openDiscover(page, program) {
  await page.goto(`${program.origin}/discover`);
  await page.locator('main h1', { hasText: 'Discover' }).waitFor({ timeout: 10_000 });
}

/** The drop target's attributes at the centre of the discover zone, as the window reads them. */
async function zoneAttributes(page) {
  return page.evaluate(() => {
    const r = document.querySelector('[data-drop-zone="discover"]').getBoundingClientRect();
    return window.mtShell.dropTargetAt(r.left + r.width / 2, r.top + r.height / 2);
  });
}

async function drop(page, program, files, attributes) {
  const r = await page.request.post(`${program.origin}/_test/drop`, { headers: { Origin: program.origin }, data: { files, attributes } });
  assertEqual(r.status(), 200, 'drop answer');
}

suite.test('discover: a dropped file is analysed and finds matching samples', async (ctx) => {
  const { page, program } = ctx;
  // An empty path fails before any analysis; a program without the method says so.
  skipIfUnknown(await callProgram(page, program, 'library/MatchTrack', ['', {}]), 'library/MatchTrack');
  await ensureFixtureLibrary(ctx);
  const before = await resultOf(page, program, 'library/CountSamples');
  const outside = join(program.home, 'Outside');
  mkdirSync(outside, { recursive: true });
  const query = join(outside, 'Query_Am_120bpm.wav');
  writeChord(query, 4, triad('A', true));

  await openDiscover(page, program);
  const attributes = await zoneAttributes(page);
  assertEqual(attributes['data-drop-zone'], 'discover', 'drop zone attribute');

  await drop(page, program, [query, join(outside, 'second.wav')], attributes);
  await page.getByText('Drop a single audio file', { exact: true }).waitFor();

  await drop(page, program, [query], attributes);
  const analysis = page.getByTestId('analysis');
  await analysis.getByText('Query_Am_120bpm.wav', { exact: true }).waitFor({ timeout: 60_000 });

  // The chord has no beat to find: the search leaves tempo out.
  await page.getByLabel(/^Tempo \(±\d+%\)$/).click();
  await page.getByRole('button', { name: 'Find matching samples' }).click();
  const notice = page.getByText(/^\d+ sample\(s\) fit Query_Am_120bpm\.wav$/);
  await notice.waitFor({ timeout: 60_000 });
  const n = Number((await notice.textContent()).split(' ')[0]);
  assert(n > 0, 'matches found');
  const rows = page.getByRole('table', { name: 'Samples' }).locator('[data-id]');
  assert((await rows.count()) > 0, 'result rows shown');

  assertEqual(await resultOf(page, program, 'library/CountSamples'), before, 'samples after the drop (nothing imported)');
});
