// Starts the real program in browser mode with the scripted test shell, in a
// temporary HOME, and reads its boot address from standard output.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, chmodSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const BOOT_LINE = /^http:\/\/127\.0\.0\.1:(\d+)\/_boot\?t=[0-9A-Za-z_-]+$/;

export async function startProgram(binary, { timeoutMs = 30_000, env: extraEnv = {} } = {}) {
  if (!existsSync(binary)) throw new Error(`program not found at ${binary} (run make build first)`);
  const home = mkdtempSync(join(tmpdir(), 'marrowtide-e2e-home-'));
  const runtimeDir = join(home, 'run');
  mkdirSync(runtimeDir);
  chmodSync(runtimeDir, 0o700);
  // A clean environment: no keys but the suite's fakes, no proxies, no
  // desktop session.
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_RUNTIME_DIR: runtimeDir,
    TMPDIR: home,
    LANG: 'C.UTF-8',
    TZ: 'UTC',
    MARROWTIDE_SHELL: 'browser',
    MARROWTIDE_TEST_SHELL: '1',
    ...extraEnv,
  };
  const child = spawn(binary, [], { env, cwd: home, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
    if (stderr.length > 200_000) stderr = stderr.slice(-100_000);
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  const bootPromise = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no boot line within ${timeoutMs} ms\n${stderr}`)), timeoutMs);
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      if (BOOT_LINE.test(line.trim())) resolve(line.trim());
      else reject(new Error(`unexpected first line on standard output: ${JSON.stringify(line)}`));
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`program exited with ${code} before its boot line\n${stderr}`));
    });
  });
  let bootURL;
  try {
    bootURL = await bootPromise;
  } catch (err) {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    }
    rmSync(home, { recursive: true, force: true });
    throw err;
  }
  const origin = new URL(bootURL).origin;

  return {
    bootURL,
    origin,
    home,
    stderr: () => stderr,
    exited,
    /** Ends the program as closing its window would; SIGTERM when it does not go. */
    async stop(page) {
      if (child.exitCode === null) {
        try {
          if (page) await page.request.post(`${origin}/_test/quit`, { headers: { Origin: origin }, data: {} });
        } catch {
          // the program may close the connection as it quits
        }
        const quick = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 5000))]);
        if (quick === null) {
          child.kill('SIGTERM');
          await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
          if (child.exitCode === null) child.kill('SIGKILL');
        }
      }
      const result = await exited;
      rmSync(home, { recursive: true, force: true });
      return result;
    },
  };
}
