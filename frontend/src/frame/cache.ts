// The page's one data cache of service results. Keys are lists whose first
// element names the query; argument records are written in as their JSON
// text, so equal filters share one entry.
import { useCallback, useEffect } from 'react';
import useSWR, { mutate, unstable_serialize, useSWRConfig, type SWRConfiguration } from 'swr';
import { DEFAULT_EXPLORE_POINTS, libraryApi, tracksApi } from '../api/facades';
import { call } from '../api/transport';

export const cacheConfig: SWRConfiguration = {
  revalidateOnFocus: false,
  revalidateOnReconnect: false,
  revalidateIfStale: true,
  keepPreviousData: true,
  dedupingInterval: 2000,
  shouldRetryOnError: false,
  errorRetryCount: 0,
};

export type QueryKey = readonly [string, ...unknown[]];

const json = (v: unknown) => (v === undefined || v === null ? null : JSON.stringify(v));
const list = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

// The MIDI library's stubs come with its pages; the cache reaches its service by name.
const midi = (method: string, ...args: unknown[]) => call('midilib', method, ...args);

export const queryKeys = {
  sampleFolders: () => ['samples/folders'] as const,
  sampleFacets: () => ['samples/facets'] as const,
  sampleCount: () => ['samples/count'] as const,
  sampleTags: () => ['samples/tags'] as const,
  sampleTagTreeFiltered: (folderId: number) => ['samples/tagTreeFiltered', json({ folderId })] as const,
  samplePathTree: (folderId: number) => ['samples/pathTree', folderId] as const,
  samplePathSegments: () => ['samples/pathSegments'] as const,
  sampleTagStats: () => ['samples/tagStats'] as const,
  sampleExploreData: (filter?: unknown, maxPoints?: number) =>
    ['samples/exploreData', json(filter), maxPoints ?? DEFAULT_EXPLORE_POINTS] as const,
  sampleLibraryStats: () => ['samples/libraryStats'] as const,
  midiFolders: () => ['midi/folders'] as const,
  midiFacets: () => ['midi/facets'] as const,
  midiCount: () => ['midi/count'] as const,
  midiTagStats: () => ['midi/tagStats'] as const,
  midiLibraryStats: () => ['midi/libraryStats'] as const,
  midiExploreData: (filter?: unknown, maxPoints?: number) =>
    ['midi/exploreData', json(filter), maxPoints ?? DEFAULT_EXPLORE_POINTS] as const,
  trackFolders: () => ['tracks/folders'] as const,
  trackFacets: () => ['tracks/facets'] as const,
  trackTagStats: () => ['tracks/tagStats'] as const,
  trackLibraryStats: () => ['tracks/libraryStats'] as const,
  trackExploreData: (filter?: unknown, maxPoints?: number) =>
    ['tracks/exploreData', json(filter), maxPoints ?? DEFAULT_EXPLORE_POINTS] as const,
};

const parse = (text: unknown) => (typeof text === 'string' ? JSON.parse(text) : undefined);

type Fetch = (...args: unknown[]) => Promise<unknown>;

const fetchers: Record<string, Fetch> = {
  'samples/folders': async () => list(await libraryApi.listFolders()),
  'samples/facets': () => libraryApi.getFacets(),
  'samples/count': () => libraryApi.countSamples(),
  'samples/tags': async () => (await libraryApi.listTags()).filter((t) => t.count > 0).map((t) => t.name),
  'samples/tagTreeFiltered': async (f) => list(await libraryApi.listTagTreeFiltered(parse(f))),
  'samples/pathTree': async (id) => list(await libraryApi.getPathTreeForFolder(Number(id))),
  'samples/pathSegments': async () => list(await libraryApi.getPathSegments()),
  'samples/tagStats': () => libraryApi.getTagStats(),
  'samples/exploreData': (f, max) => libraryApi.getExploreData(parse(f), max as number),
  'samples/libraryStats': () => libraryApi.getLibraryStats(),
  'midi/folders': async () => list((await midi('ListMidiFolders')) as unknown[]),
  'midi/facets': () => midi('GetMidiFacets'),
  'midi/count': () => midi('CountMidiFiles'),
  'midi/tagStats': () => midi('GetMidiTagStats'),
  'midi/libraryStats': () => midi('GetMidiLibraryStats'),
  'midi/exploreData': (f, max) => midi('GetMidiExploreData', parse(f) ?? {}, max),
  'tracks/folders': async () => list(await tracksApi.listTrackFolders()),
  'tracks/facets': () => tracksApi.getTrackFacets(),
  'tracks/tagStats': () => tracksApi.getTrackTagStats(),
  'tracks/libraryStats': () => tracksApi.getTrackLibraryStats(),
  'tracks/exploreData': (f, max) => tracksApi.getTrackExploreData(parse(f), max as number),
};

/** Fetches the value of one key through its facade call. */
export function fetchKey(key: QueryKey): Promise<unknown> {
  const [name, ...args] = key;
  const fetch = fetchers[name];
  if (!fetch) return Promise.reject(new Error(`unknown query ${name}`));
  return fetch(...args);
}

// How many mounted views use each key (by its serialised form): a refresh
// fetches those again and drops the data of the others, which are fetched
// when a view next asks for them.
const mounted = new Map<string, number>();

function useMountedKey(key: QueryKey | null): void {
  const id = key ? unstable_serialize(key) : '';
  useEffect(() => {
    if (!id) return undefined;
    mounted.set(id, (mounted.get(id) ?? 0) + 1);
    return () => {
      const n = (mounted.get(id) ?? 1) - 1;
      if (n > 0) mounted.set(id, n);
      else mounted.delete(id);
    };
  }, [id]);
}

/** Whether a mounted view uses the key at present. */
export function isKeyMounted(key: QueryKey): boolean {
  return mounted.has(unstable_serialize(key));
}

/** The cached value of a key (null to fetch nothing yet). */
export function useQuery<T = unknown>(key: QueryKey | null) {
  useMountedKey(key);
  return useSWR<T>(key, (k: QueryKey) => fetchKey(k) as Promise<T>);
}

const inPrefix = (prefix: string) => (key: unknown) =>
  Array.isArray(key) && typeof key[0] === 'string' && key[0].startsWith(prefix);

type Mutate = typeof mutate;

function refreshWith(m: Mutate, prefix: string): Promise<unknown> {
  const match = inPrefix(prefix);
  return Promise.all([
    m((key) => match(key) && isKeyMounted(key as QueryKey)),
    m((key) => match(key) && !isKeyMounted(key as QueryKey), undefined, { revalidate: false }),
  ]);
}

/**
 * Refreshes every entry whose key name begins with the prefix: entries in use
 * are fetched again (their views keep the old reply until the new one
 * arrives); the others lose their data. Completes when the fetches have ended.
 */
export function revalidatePrefix(prefix: string): Promise<unknown> {
  return refreshWith(mutate, prefix);
}

/** The refresh of a prefix on the cache the calling view reads from. */
export function useRevalidatePrefix(): (prefix: string) => Promise<unknown> {
  const { mutate: m } = useSWRConfig();
  return useCallback((prefix: string) => refreshWith(m as Mutate, prefix), [m]);
}

export const revalidateSamples = () => revalidatePrefix('samples/');
export const revalidateMidi = () => revalidatePrefix('midi/');
export const revalidateTracks = () => revalidatePrefix('tracks/');

/**
 * A refresh that runs at most once per interval for the view that holds it:
 * calls arriving sooner than the interval after the last refresh are skipped.
 */
export function throttled(run: () => unknown, intervalMs: number, now: () => number = Date.now): () => boolean {
  let last = -Infinity;
  return () => {
    const t = now();
    if (t - last < intervalMs) return false;
    last = t;
    run();
    return true;
  };
}
