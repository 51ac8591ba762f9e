// The settings page's library sections against the real program: the
// duplicate check finds a planted copy but not a file that shares only its
// size and first MiB, and another tool's folder in its default place is
// offered for import.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { assert, assertEqual, createSuite } from './harness.mjs';
import { callProgram, resultOf, skipIfUnknown } from './calls.mjs';
import { FIXTURE, ensureFixtureLibrary, triad, writeChord } from './fixture_library.mjs';

const suite = createSuite();
export default suite;

async function openSettings(page, program) {
  await page.goto(`${program.origin}/settings`);
  await page.getByRole('region', { name: 'Duplicate checker' }).waitFor({ timeout: 10_000 });
}

suite.test('duplicates: a copy is found, a file with the same head and size is not', async (ctx) => {
  const { page, program } = ctx;
  skipIfUnknown(await callProgram(page, program, 'library/FindDuplicates'), 'library/FindDuplicates');
  const fixture = await ensureFixtureLibrary(ctx);

  const groups = (await resultOf(page, program, 'library/FindDuplicates')) ?? [];
  const paths = groups.map((g) => (g.samples ?? []).map((s) => s.path).sort());
  assertEqual(paths, [FIXTURE.duplicate.map(fixture.path).sort()], 'duplicate groups');
  for (const f of FIXTURE.sameHead) assert(!paths.flat().includes(fixture.path(f)), `${f} is no duplicate`);

  await openSettings(page, program);
  const section = page.getByRole('region', { name: 'Duplicate checker' });
  await section.getByRole('button', { name: 'Scan for duplicates' }).click();
  await page.getByText('1 duplicate group(s) found', { exact: true }).waitFor();
  await section.getByText(`1 group(s), ${FIXTURE.duplicate.length} files.`, { exact: true }).waitFor();
});

suite.test('settings: another tool’s folder in its default place is offered and imported', async ({ page, program }) => {
  const probe = skipIfUnknown(await callProgram(page, program, 'library/DetectThirdPartyLibraries'), 'library/DetectThirdPartyLibraries');
  assert(Array.isArray(probe.result), `detection answered ${JSON.stringify(probe)}`);
  const sounds = join(program.home, 'Splice', 'sounds');
  mkdirSync(sounds, { recursive: true });
  writeChord(join(sounds, 'Splice_Stab_Cm_128bpm.wav'), 1, triad('C', true));

  await openSettings(page, program);
  const section = page.getByRole('region', { name: 'Import third-party libraries' });
  const entry = section.getByRole('listitem').filter({ hasText: 'Splice Sounds' });
  await entry.waitFor();
  assertEqual(await section.getByRole('listitem').count(), 2, 'entries (Splice and Splice Sounds)');
  await entry.getByRole('button', { name: 'Import' }).click();
  await page.getByText(`Importing ${sounds}`, { exact: true }).waitFor();
  const folders = (await resultOf(page, program, 'library/ListFolders')) ?? [];
  assert(folders.some((f) => f.path === sounds), `folders hold ${sounds}`);
});
