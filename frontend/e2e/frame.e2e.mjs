// The frame in a real browser against the real program.
import { Skip, assert, assertEqual, createSuite, eventually } from './harness.mjs';

const suite = createSuite();
export default suite;

const pages = [
  ['/', 'Library'],
  ['/explore', 'Explore'],
  ['/tags', 'Tags'],
  ['/discover', 'Discover'],
  ['/playlists', 'Playlists'],
  ['/generate', 'Generate'],
  ['/patterns', 'MIDI Patterns'],
  ['/live', 'Ableton Live'],
  ['/speech', 'Speech'],
  ['/settings', 'Settings'],
];

const railButtons = (page) => page.locator('nav[aria-label="Pages"] button');

async function highlighted(page) {
  return railButtons(page).evaluateAll((els) =>
    els.filter((e) => e.getAttribute('aria-current') === 'page').map((e) => e.getAttribute('aria-label')),
  );
}

// The page shown: its data-page name (the settings page's largest heading
// is its first section's, not the page's name).
async function heading(page) {
  return page.locator('main [data-page]').first().getAttribute('data-page', { timeout: 5000 });
}

suite.test('boot opens the Library page with the ten pages on the rail in order', async ({ page, program }) => {
  await page.goto(program.bootURL);
  assertEqual(new URL(page.url()).pathname, '/', 'address after boot');
  assertEqual(await page.title(), 'MarrowTide', 'title');
  await railButtons(page).first().waitFor();
  const labels = await railButtons(page).evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
  assertEqual(labels, pages.map(([, l]) => l), 'rail entries');
  assertEqual(await highlighted(page), ['Library'], 'highlighted entry');
  assertEqual(await heading(page), 'Library', 'page heading');
  // Settings sits at the bottom of the rail, apart from the others.
  const boxes = await railButtons(page).evaluateAll((els) => els.map((e) => e.getBoundingClientRect().top));
  assert(boxes[9] - boxes[8] > 100, `Settings is not pinned to the bottom (${boxes[8]} → ${boxes[9]})`);
});

suite.test('each rail entry routes to its page and highlights only itself', async ({ page }) => {
  for (const [route, label] of [...pages.slice(1), pages[0]]) {
    await page.locator(`nav[aria-label="Pages"] button[aria-label="${label}"]`).click();
    await eventually(async () => (await heading(page)) === label, `the ${label} page`);
    assertEqual(new URL(page.url()).pathname, route, `address of ${label}`);
    assertEqual(await highlighted(page), [label], `highlighted on ${route}`);
  }
});

suite.test('the settings page opens and history goes back', async ({ page }) => {
  await page.locator('nav[aria-label="Pages"] button[aria-label="Settings"]').click();
  await eventually(async () => (await heading(page)) === 'Settings', 'the settings page');
  assertEqual(await highlighted(page), ['Settings'], 'highlighted');
  await page.goBack();
  await eventually(async () => (await heading(page)) === 'Library', 'back to Library');
  assertEqual(await highlighted(page), ['Library'], 'highlighted after back');
});

/** A bound call made the way the page makes it, from the test's side. */
async function callProgram(page, program, path, args) {
  const r = await page.request.post(`${program.origin}/_call/${path}`, { headers: { Origin: program.origin }, data: args });
  return r.json();
}

suite.test('the root carries the stored library mode, and a switch is stored', async ({ page, program }) => {
  const probe = await callProgram(page, program, 'config/Get', []);
  if (probe.error === 'unknown method config/Get') throw new Skip('the settings service is not bound in this build');
  const root = page.locator('[data-file-drop-target]').first();
  await eventually(async () => (await root.getAttribute('data-library-mode')) === 'samples', 'data-library-mode');
  await page.getByRole('button', { name: 'Tracks', exact: true }).click();
  assertEqual(await root.getAttribute('data-library-mode'), 'tracks', 'mode after the switch');
  const stored = await eventually(async () => {
    const body = await callProgram(page, program, 'config/Get', []);
    return body.result?.libraryMode === 'tracks' ? body.result : null;
  }, 'the stored mode');
  assertEqual(stored.libraryMode, 'tracks', 'stored mode');
  await page.getByRole('button', { name: 'Samples', exact: true }).click();
});

suite.test('a file drag marks the nearest drop target', async ({ page }) => {
  const marked = await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'kick.wav', { type: 'audio/wav' }));
    const target = document.querySelector('main h1');
    const r = target.getBoundingClientRect();
    const at = { clientX: r.left + 5, clientY: r.top + 5, dataTransfer: dt, bubbles: true, cancelable: true };
    target.dispatchEvent(new DragEvent('dragenter', at));
    target.dispatchEvent(new DragEvent('dragover', at));
    const during = Array.from(document.querySelectorAll('.file-drop-target-active')).map((e) => e.hasAttribute('data-file-drop-target'));
    const outline = getComputedStyle(document.querySelector('.file-drop-target-active')).outlineStyle;
    target.dispatchEvent(new DragEvent('drop', at));
    const after = document.querySelectorAll('.file-drop-target-active').length;
    // What the window would send with a drop at that point.
    const attributes = window.mtShell.dropTargetAt(at.clientX, at.clientY);
    return { mode: window.mtShell.mode, during, outline, after, target: attributes['data-file-drop-target'] };
  });
  assertEqual(marked, { mode: 'browser', during: [true], outline: 'solid', after: 0, target: 'true' }, 'marking');
});

suite.test('a failed bound call shows its notice', async ({ page, program }) => {
  // The update service has no offer here: the banner is shown by answering
  // the check in the browser, then the real program answers the download.
  const offer = { version: '9.9.9', releaseDate: '', releaseNotes: '', size: 1, downloadURL: 'http://127.0.0.1:9/x', checksum: '' };
  await page.route('**/_call/services/CheckForUpdate', (route) => route.fulfill({ json: { result: offer } }));
  await page.reload();
  const button = page.getByRole('button', { name: 'Update Now' });
  await button.waitFor({ timeout: 5000 });
  assert(await page.getByText('MarrowTide 9.9.9 is available.').isVisible(), 'banner text');
  const answer = page.waitForResponse((r) => r.url().endsWith('/_call/services/DownloadAndApply'));
  await button.click();
  const body = await (await answer).json();
  assert(typeof body.error === 'string' && body.error !== '', `the program answered ${JSON.stringify(body)}`);
  await page.getByText(`Update failed: ${body.error}`, { exact: true }).waitFor({ timeout: 5000 });
  assert(await button.isEnabled(), 'the button is enabled again');
  await page.unroute('**/_call/services/CheckForUpdate');
  // The program's own failure text reaches the page unchanged through the call layer.
  const fail = await callProgram(page, program, '_test/Fail', ['no importable folders in dropped paths']);
  assertEqual(fail, { error: 'no importable folders in dropped paths' }, 'test failure reply');
});

suite.test('an event broadcast by the program reaches the page', async ({ page, program, cdp }) => {
  const seen = [];
  cdp.on('Network.eventSourceMessageReceived', (m) => seen.push(m.data));
  await page.reload();
  await railButtons(page).first().waitFor();
  // The page opens its stream at start; emit until it is attached.
  await eventually(async () => {
    await callProgram(page, program, '_test/Emit', ['e2e:ping', [{ n: 1 }]]);
    return seen.some((d) => {
      try {
        const m = JSON.parse(d);
        return m.name === 'e2e:ping' && JSON.stringify(m.data) === '[{"n":1}]';
      } catch {
        return false;
      }
    });
  }, 'the event on the page stream', 10_000);
});
