// The Tags page against the real program: a tag written to a fixture sample
// appears in the cloud, picking it lists that sample, a favourite set from the
// page is stored, and the tag leaves the cloud once it is taken off again.
import { assert, assertEqual, createSuite, eventually } from './harness.mjs';
import { callProgram, resultOf, sampleAt, skipIfUnknown } from './calls.mjs';
import { ensureFixtureLibrary } from './fixture_library.mjs';

const suite = createSuite();
export default suite;

const TAG = 'e2e-warm-pad';

async function openTags(page, program) {
  await page.goto(`${program.origin}/tags`);
  await page.locator('main h1', { hasText: 'Tags' }).waitFor({ timeout: 10_000 });
  await page.getByRole('button', { name: 'Samples', exact: true }).click();
}

const cloudTag = (page, name) => page.getByTestId('tag-cloud').getByRole('button', { name, exact: true });

suite.test('tags: a written tag is listed, picked, opened in the Library and taken off again', async (ctx) => {
  const { page, program } = ctx;
  skipIfUnknown(await callProgram(page, program, 'library/GetTagStats'), 'library/GetTagStats');
  const { files } = await ensureFixtureLibrary(ctx);
  const sample = await sampleAt(page, program, files[0]);
  await resultOf(page, program, 'library/AddTag', [sample.id, TAG]);
  const tagId = ((await resultOf(page, program, 'library/ListTags')) ?? []).find((t) => t.name === TAG && !t.group)?.id;
  assert(tagId, `no tag ${TAG} listed`);
  try {
    await openTags(page, program);
    const tag = cloudTag(page, TAG);
    await tag.waitFor({ timeout: 10_000 });
    // A tag written by hand is linked with full confidence.
    assertEqual(await tag.getAttribute('title'), '1 sample · Descriptive · conf 1.00', 'tooltip of the new tag');

    await tag.click();
    await page.getByText(`1 sample matching “${TAG}”`, { exact: true }).waitFor();
    const row = page.getByRole('table', { name: 'Samples' }).locator(`[data-id="${sample.id}"]`);
    await row.waitFor();
    assert((await row.textContent()).includes(sample.name), `the row shows ${sample.name}`);

    await row.getByLabel('Favorite', { exact: true }).click();
    await eventually(async () => (await resultOf(page, program, 'library/GetSample', [sample.id])).favorite === true, 'the stored favourite');
    await row.getByLabel('Unfavorite', { exact: true }).click();
    await eventually(async () => (await resultOf(page, program, 'library/GetSample', [sample.id])).favorite === false, 'the favourite taken back');

    await page.getByRole('button', { name: 'Open in Browser' }).click();
    await eventually(async () => new URL(page.url()).pathname === '/', 'the Library page');
    await page.getByRole('table', { name: 'Samples' }).locator(`[data-id="${sample.id}"]`).waitFor({ timeout: 10_000 });
  } finally {
    await resultOf(page, program, 'library/RemoveTag', [sample.id, tagId]);
  }
  await openTags(page, program);
  await page.getByTestId('tag-cloud').or(page.getByText('No used tags yet. Run Analyze + Tag on the Browser page.')).first().waitFor();
  assertEqual(await cloudTag(page, TAG).count(), 0, 'the removed tag in the cloud');
});
