// The settings page in a real browser against the real program. There is no
// Secret Service in this environment: saving a typed key fails and stores
// nothing, while the environment's fallback key (OPENAI_API_KEY, a fake) is
// shown by name only.
import { lstatSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { assert, assertEqual, createSuite, eventually } from './harness.mjs';

export const ENV_KEY = 'sk-fake-e2e-env-4f1c9a';
const TYPED_KEY = 'sk-fake-e2e-typed-7d2b0e';

const suite = createSuite();
export default suite;

const card = (page, id) => page.locator(`[data-provider="${id}"]`);
const section = (page, name) => page.getByRole('region', { name });

async function openSettings(page, program) {
  await page.goto(`${program.origin}/settings`);
  await card(page, 'openai').waitFor({ timeout: 10_000 });
}

async function notice(page, text) {
  await page.getByText(text, { exact: true }).first().waitFor({ timeout: 5000 });
}

/** Every regular file under `dir`, as text (sockets and links are left out). */
function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    const st = lstatSync(p);
    if (st.isDirectory()) out.push(...filesUnder(p));
    else if (st.isFile() && st.size < 5_000_000) out.push([p, readFileSync(p, 'latin1')]);
  }
  return out;
}

suite.test('settings: a card per provider, in order, with the key state', async ({ page, program }) => {
  await openSettings(page, program);
  const ids = await page.locator('[data-provider]').evaluateAll((els) => els.map((e) => e.getAttribute('data-provider')));
  assertEqual(ids, ['claude-cli', 'anthropic', 'openai', 'gemini'], 'provider cards');
  assertEqual(await page.locator('main h1').first().textContent(), 'AI Providers', 'largest heading');
  const openai = card(page, 'openai');
  await openai.getByText('env: OPENAI_API_KEY', { exact: true }).waitFor();
  assert(await openai.getByPlaceholder('overrides OPENAI_API_KEY').isVisible(), 'env placeholder');
  await card(page, 'anthropic').getByText('no key', { exact: true }).waitFor();
  const cli = card(page, 'claude-cli');
  await cli.getByText('Local authentication').waitFor({ timeout: 15_000 });
  const signedIn = await cli.getByText('subscription loaded', { exact: true }).count();
  if (!signedIn) await cli.getByText('not signed in', { exact: true }).first().waitFor();
});

suite.test('settings: the radio chooses and clears the active provider', async ({ page, program }) => {
  await openSettings(page, program);
  const anthropic = card(page, 'anthropic');
  await anthropic.getByRole('radio').click();
  await anthropic.getByText('Active', { exact: true }).waitFor();
  assertEqual(await page.getByText('Active', { exact: true }).count(), 1, 'one active provider');
  await anthropic.getByRole('radio').click();
  await eventually(async () => (await page.getByText('Active', { exact: true }).count()) === 0, 'no active provider');
});

suite.test('settings: a typed key is never shown, stored in the clear or logged', async ({ page, program }) => {
  const bodies = [];
  const record = async (r) => {
    if (r.url().includes('/_call/')) bodies.push(await r.text().catch(() => ''));
  };
  page.on('response', record);
  try {
    await openSettings(page, program);
    const field = page.getByLabel('Anthropic (Claude API key) API key');
    await field.fill(TYPED_KEY);
    const answer = page.waitForResponse((r) => r.url().endsWith('/_call/providers/SetKey'));
    await card(page, 'anthropic').getByRole('button', { name: 'Save' }).last().click();
    const body = await (await answer).json();
    // No keyring here: the save fails with a clear error and no notice.
    assert(typeof body.error === 'string' && /secret service/i.test(body.error), `SetKey answered ${JSON.stringify(body)}`);
    await page.reload();
    // The store keeps the typed key in memory for this run (it is not kept
    // across a restart); the page only ever learns that a key is set.
    await card(page, 'anthropic').getByText(/^(no key|key set)$/).waitFor();
    assertEqual(await page.getByLabel('Anthropic (Claude API key) API key').inputValue(), '', 'key field after reload');
    const html = await page.content();
    for (const key of [TYPED_KEY, ENV_KEY]) {
      assert(!html.includes(key), `the page holds ${key}`);
      assert(!bodies.some((b) => b.includes(key)), `a call answered with ${key}`);
      assert(!program.stderr().includes(key), `the log holds ${key}`);
      for (const [path, text] of filesUnder(program.home)) assert(!text.includes(key), `${path} holds ${key}`);
    }
  } finally {
    page.off('response', record);
  }
});

suite.test('settings: the agent model is set, kept and reset', async ({ page, program }) => {
  await openSettings(page, program);
  const openai = card(page, 'openai');
  const field = openai.getByLabel('Agent model (set / kit generation)');
  await field.fill('  e2e-agent-model  ');
  await openai.getByRole('button', { name: 'Save' }).first().click();
  await notice(page, 'Agent model set to e2e-agent-model');
  await openai.getByText('custom', { exact: true }).waitFor();
  await page.reload();
  await card(page, 'openai').waitFor();
  assertEqual(await card(page, 'openai').getByLabel('Agent model (set / kit generation)').inputValue(), 'e2e-agent-model', 'kept');
  await card(page, 'openai').getByLabel('Agent model (set / kit generation)').fill('');
  await card(page, 'openai').getByRole('button', { name: 'Save' }).first().click();
  await notice(page, 'Agent model reset to default');
  await card(page, 'openai').getByText(/^default: /).waitFor();
});

suite.test('settings: the workers row parses, caps and resets the count', async ({ page, program }) => {
  await openSettings(page, program);
  const row = section(page, 'Analysis performance');
  const field = row.getByLabel('Workers');
  const save = row.getByRole('button', { name: 'Save' });
  await field.fill('2.7');
  await save.click();
  await notice(page, 'Analysis workers set to 2');
  await row.getByText('using 2', { exact: true }).waitFor();
  await field.fill('1000');
  await save.click();
  await notice(page, 'Analysis workers set to 256');
  await field.fill('-1');
  await save.click();
  await notice(page, 'Enter a whole number ≥ 0 (0 = auto)');
  await field.fill('');
  await save.click();
  await page.getByText(/^Analysis workers set to auto \(\d+\)$/).first().waitFor({ timeout: 5000 });
  await row.getByText(/^auto: \d+$/).waitFor();
});

suite.test("settings: the update banner offers the fake host's release", async ({ page, program, updates }) => {
  updates.offer('9.9.9');
  try {
    await page.goto(`${program.origin}/settings`);
    const button = page.getByRole('button', { name: 'Update Now' });
    await button.waitFor({ timeout: 10_000 });
    assert(await page.getByText('MarrowTide 9.9.9 is available.').isVisible(), 'banner text');
    await button.click();
    // The release downloads and verifies; installing is not offered here.
    await notice(page, 'Update failed: auto-update is not supported on Linux');
    assert(updates.requests.download >= 1, 'the release was downloaded from the fake host');
  } finally {
    updates.withdraw();
  }
  await page.reload();
  await card(page, 'openai').waitFor();
  assertEqual(await page.getByRole('button', { name: 'Update Now' }).count(), 0, 'no banner once the offer is gone');
});
