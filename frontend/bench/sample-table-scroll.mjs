// Scroll benchmark of the sample table: the built page against a stand-in
// program that lists 5,000 samples, in headless Chromium; the table scrolls
// 40 px per frame for five seconds while requestAnimationFrame times the
// frames. Run `npm run build` first; prints the frame rates.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../e2e/browser.mjs';

const ROWS = Number(process.env.ROWS ?? 5000);
const SECONDS = Number(process.env.SECONDS ?? 5);
const dist = fileURLToPath(new URL('../dist/', import.meta.url));

const samples = Array.from({ length: ROWS }, (_, i) => ({
  id: i + 1,
  folderId: 1,
  path: `/bench/Samples/Pack ${i % 40}/sample ${i + 1}.wav`,
  name: `sample ${i + 1}.wav`,
  ext: '.wav',
  size: 40_000 + i * 13,
  duration: (i % 90) / 3 + 0.2,
  key: ['A', 'C', 'F#', 'D'][i % 4],
  scale: i % 2 ? 'minor' : 'major',
  keySource: i % 3 ? 'dsp' : 'name',
  bpm: 80 + (i % 90),
  bpmSource: 'dsp',
  favorite: i % 7 === 0,
  tags: ['drums', 'kick', 'punchy'].slice(0, i % 4),
}));

const replies = {
  'config/Get': { libraryMode: 'samples' },
  'library/ListSamples': samples,
  'library/ListFolders': [{ id: 1, path: '/bench/Samples', sampleCount: ROWS, sizeBytes: 1 }],
  'library/CountSamples': ROWS,
  'library/GetFacets': { keys: ['A', 'C', 'D', 'F#'], bpmMax: 170, durMax: 30 },
};

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };

const server = createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.pathname.startsWith('/_call/')) {
    const [, , service, method] = url.pathname.split('/');
    req.resume();
    res.setHeader('content-type', 'application/json');
    res.end(JSON.stringify({ result: replies[`${service}/${method}`] ?? null }));
    return;
  }
  if (url.pathname === '/_events') {
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    res.write(': open\n\n');
    return;
  }
  if (url.pathname === '/_shell/runtime.js') {
    res.setHeader('content-type', 'text/javascript');
    res.end('');
    return;
  }
  const file = normalize(join(dist, url.pathname === '/' ? 'index.html' : url.pathname));
  try {
    const body = await readFile(file.startsWith(dist) ? file : join(dist, 'index.html'));
    res.setHeader('content-type', types[extname(file)] ?? 'application/octet-stream');
    res.end(body);
  } catch {
    res.setHeader('content-type', 'text/html');
    res.end(await readFile(join(dist, 'index.html')));
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const { port } = server.address();

const browser = await startBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.getByText(`${ROWS} shown`).waitFor({ timeout: 30_000 });
  const measure = (scroll) => page.evaluate(async ({ seconds, scroll }) => {
    const table = document.querySelector('[role="table"][aria-label="Samples"]');
    const times = [];
    const end = table.scrollHeight - table.clientHeight;
    await new Promise((done) => {
      const start = performance.now();
      const frame = (t) => {
        times.push(t);
        if (scroll) table.scrollTop = table.scrollTop + 40 >= end ? 0 : table.scrollTop + 40;
        if (t - start < seconds * 1000) requestAnimationFrame(frame);
        else done();
      };
      requestAnimationFrame(frame);
    });
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    const total = times[times.length - 1] - times[0];
    let worst = Infinity;
    for (let i = 0, j = 0; i < times.length; i++) {
      while (j < times.length && times[j] - times[i] < 1000) j++;
      if (j < times.length) worst = Math.min(worst, j - i - 1);
    }
    const sorted = [...gaps].sort((a, b) => a - b);
    return {
      frames: gaps.length,
      averageFps: (gaps.length / total) * 1000,
      worstSecondFps: worst === Infinity ? null : worst,
      p95FrameMs: sorted[Math.floor(sorted.length * 0.95)],
      rendered: document.querySelectorAll('[role="table"][aria-label="Samples"] [role="rowgroup"] [role="row"]').length,
    };
  }, { seconds: SECONDS, scroll });
  // The page idle first: the frame rate this machine gives at all.
  const idle = await measure(false);
  console.log(`idle page: average ${idle.averageFps.toFixed(1)} fps, worst second ${idle.worstSecondFps} fps`);
  const result = await measure(true);
  console.log(
    `sample table, ${ROWS} rows: ${result.frames} frames, average ${result.averageFps.toFixed(1)} fps, ` +
      `worst second ${result.worstSecondFps} fps, p95 frame ${result.p95FrameMs.toFixed(1)} ms, ${result.rendered} rows in the page`,
  );
} finally {
  await browser.close();
  server.close();
}
