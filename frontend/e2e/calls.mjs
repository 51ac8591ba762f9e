// Bound calls and test-shell requests made from the test's side, with the
// page's origin, as the page itself makes them.
import { Skip } from './harness.mjs';

/** The raw reply ({result} or {error}) of a bound call such as "library/ListSamples". */
export async function callProgram(page, program, path, args = []) {
  const r = await page.request.post(`${program.origin}/_call/${path}`, { headers: { Origin: program.origin }, data: args });
  return r.json();
}

/** Throws Skip when the program does not offer the method yet. */
export function skipIfUnknown(reply, method) {
  if (typeof reply?.error === 'string' && reply.error.startsWith(`unknown method ${method}`)) {
    throw new Skip(`the program does not offer ${method} yet ("${reply.error}")`);
  }
  return reply;
}

/** The result of a call that must succeed. */
export async function resultOf(page, program, path, args = []) {
  const reply = skipIfUnknown(await callProgram(page, program, path, args), path);
  if (reply.error !== undefined) throw new Error(`${path} failed: ${reply.error}`);
  return reply.result;
}

/** Queues the test shell's answers to the next dialogs. */
export async function answerDialogs(page, program, answers) {
  const res = await page.request.post(`${program.origin}/_test/dialog`, {
    headers: { Origin: program.origin },
    data: { answers },
  });
  if (!res.ok()) throw new Error(`queue dialog answers: ${res.status()}`);
}

/** A complete sample filter, as the page's facade sends it. */
export function sampleFilter(over = {}) {
  return {
    folderId: 0, search: '', limit: 500, offset: 0, sortBy: 'name', sortDir: 'asc', key: '', scale: '', keyScales: [],
    bpmMin: 0, bpmMax: 0, brightnessMin: 0, brightnessMax: 0, durationMin: 0, durationMax: 0, loopOnly: false,
    oneShotOnly: false, favoritesOnly: false, ids: [], tag: '', tags: [], tagMode: 'all', pathSegments: [], pathMode: 'all',
    ...over,
  };
}

/** The stored samples matching the filter fields given. */
export async function listSamples(page, program, over = {}) {
  return (await resultOf(page, program, 'library/ListSamples', [sampleFilter({ limit: 5000, ...over })])) ?? [];
}

/** The library's sample stored under the path. */
export async function sampleAt(page, program, path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const rows = await listSamples(page, program, { search: name.replace(/\.wav$/, '') });
  const row = rows.find((r) => r.path === path);
  if (!row) throw new Error(`no sample at ${path} (found ${rows.map((r) => r.path).join(', ')})`);
  return row;
}
