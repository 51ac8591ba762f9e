/** Keeps, in order, the first element for each key. */
export function dedupeBy<T, K>(items: readonly T[], key: (item: T) => K): T[] {
  const seen = new Set<K>();
  const out: T[] = [];
  for (const item of items) {
    const k = key(item);
    if (seen.has(k)) continue;
    seen.add(k);
    out.push(item);
  }
  return out;
}

/** Keeps, in order, the first element for each "id". */
export function dedupeById<T extends { id: unknown }>(items: readonly T[]): T[] {
  return dedupeBy(items, (i) => i.id);
}
