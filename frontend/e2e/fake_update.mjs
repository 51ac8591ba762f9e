// A stand-in for the maker's update host on 127.0.0.1: the manifest at
// "/update.json" (404 until a test offers a release) and the release file
// at "/download/<name>".
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';

export async function startFakeUpdateServer() {
  let manifest = null;
  const payload = Buffer.from('fake release bytes for the e2e suite\n'.repeat(64));
  const requests = { manifest: 0, download: 0 };
  const server = createServer((req, res) => {
    if (req.url === '/update.json') {
      requests.manifest++;
      if (!manifest) return res.writeHead(404).end('not found');
      return res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(manifest));
    }
    if (req.url?.startsWith('/download/')) {
      requests.download++;
      return res.writeHead(200, { 'Content-Length': payload.length }).end(payload);
    }
    res.writeHead(404).end('not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    manifestURL: `${base}/update.json`,
    requests,
    /** Offers `version` for this platform, with the right checksum and size. */
    offer(version) {
      manifest = {
        version,
        release_date: '2026-01-01',
        release_notes: 'e2e',
        platforms: {
          'linux-amd64': {
            url: `${base}/download/MarrowTide-${version}.tar.gz`,
            size: payload.length,
            checksum: createHash('sha256').update(payload).digest('hex'),
          },
        },
      };
    },
    withdraw() {
      manifest = null;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
