// A small sequential runner: each test gets the shared page; a failure is
// reported with its message and the rest still run.
/** Thrown by a test whose subject the program does not offer yet. */
export class Skip extends Error {}

export function createSuite() {
  const tests = [];
  return {
    test(name, fn) {
      tests.push({ name, fn });
    },
    async run(ctx) {
      let passed = 0;
      const failed = [];
      const skipped = [];
      for (const t of tests) {
        const started = Date.now();
        try {
          await t.fn(ctx);
          passed++;
          console.log(`  ok    ${t.name} (${Date.now() - started} ms)`);
        } catch (err) {
          if (err instanceof Skip) {
            skipped.push(t.name);
            console.log(`  skip  ${t.name}: ${err.message}`);
            continue;
          }
          failed.push(t.name);
          console.log(`  FAIL  ${t.name}\n        ${String(err?.stack ?? err).split('\n').join('\n        ')}`);
        }
      }
      return { passed, failed, skipped };
    },
  };
}

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}

export function assertEqual(got, want, what) {
  const g = JSON.stringify(got);
  const w = JSON.stringify(want);
  if (g !== w) throw new Error(`${what}: got ${g}, want ${w}`);
}

/** Polls until fn returns a truthy value or the time is up. */
export async function eventually(fn, what, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
