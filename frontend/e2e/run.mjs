// The browser suite: the real program in browser mode, headless Chromium,
// one screenshot per run kept under build/ for CI.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import discover from './discover.e2e.mjs';
import duplicates from './duplicates.e2e.mjs';
import explore from './explore.e2e.mjs';
import frame from './frame.e2e.mjs';
import library from './library.e2e.mjs';
import settings, { ENV_KEY } from './settings.e2e.mjs';
import tags from './tags.e2e.mjs';
import { startBrowser } from './browser.mjs';
import { startFakeUpdateServer } from './fake_update.mjs';
import { startProgram } from './program.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const binary = process.env.MARROWTIDE_BINARY ?? join(root, 'build', 'marrowtide');
const artifacts = process.env.MARROWTIDE_ARTIFACTS ?? join(root, 'build', 'e2e');

async function main() {
  mkdirSync(artifacts, { recursive: true });
  console.log(`e2e: ${binary}`);
  // The update checks go to a loopback fake (honoured only in the test shell).
  const updates = await startFakeUpdateServer();
  const program = await startProgram(binary, {
    env: { MARROWTIDE_TEST_UPDATE_MANIFEST_URL: updates.manifestURL, OPENAI_API_KEY: ENV_KEY },
  }).catch(async (err) => {
    await updates.close();
    throw err;
  });
  const browser = await startBrowser().catch(async (err) => {
    await program.stop();
    await updates.close();
    throw err;
  });
  const page = await browser.context.newPage();
  const consoleErrors = [];
  page.on('pageerror', (err) => consoleErrors.push(String(err)));
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Network.enable');
  let result;
  try {
    // One program and one page for every suite, in this order: the library
    // suites share the fixture library the first of them adds.
    const ctx = { page, program, cdp, updates, artifacts };
    result = { passed: 0, failed: [], skipped: [] };
    for (const suite of [frame, settings, library, explore, tags, discover, duplicates]) {
      const more = await suite.run(ctx);
      result = {
        passed: result.passed + more.passed,
        failed: [...result.failed, ...more.failed],
        skipped: [...result.skipped, ...more.skipped],
      };
    }
    await page.goto(`${program.origin}/`).catch(() => {});
    await page.locator('main h1').first().waitFor({ timeout: 5000 }).catch(() => {});
    await page.screenshot({ path: join(artifacts, 'frame.png') }).catch((e) => console.log(`  (no screenshot: ${e})`));
  } finally {
    const exit = await program.stop(page);
    await browser.close();
    await updates.close();
    if (exit.code !== 0 && result) {
      result.failed.push(`program exit (code ${exit.code}, signal ${exit.signal})`);
      console.log(`  FAIL  the program did not exit cleanly: code ${exit.code}, signal ${exit.signal}\n${program.stderr().slice(-4000)}`);
    }
  }
  if (browser.refused.length) {
    result.failed.push('requests off this machine');
    console.log(`  FAIL  the page asked for addresses off this machine:\n        ${browser.refused.join('\n        ')}`);
  }
  if (consoleErrors.length) {
    result.failed.push('uncaught page errors');
    console.log(`  FAIL  uncaught page errors:\n        ${consoleErrors.join('\n        ')}`);
  }
  const { passed, failed, skipped } = result;
  console.log(
    `e2e: ${passed} passed, ${failed.length} failed, ${skipped.length} skipped${failed.length ? ` (${failed.join('; ')})` : ''}`,
  );
  process.exit(failed.length ? 1 : 0);
}

main().catch((err) => {
  console.log(`e2e: could not run: ${err?.stack ?? err}`);
  console.log('e2e: 0 passed, 1 failed (set-up)');
  process.exit(1);
});
