// The page's one data cache of service results. Keys are lists whose first
// element names the query; argument records are written in as their JSON
// text, so equal filters share one entry.
import useSWR, { mutate, type SWRConfiguration } from 'swr';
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

/** The cached value of a key (null to fetch nothing yet). */
export function useQuery<T = unknown>(key: QueryKey | null) {
  return useSWR<T>(key, (k: QueryKey) => fetchKey(k) as Promise<T>);
}

/** Marks every entry whose key name begins with the prefix stale; entries in use are fetched again. */
export function revalidatePrefix(prefix: string): Promise<unknown> {
  return mutate((key) => Array.isArray(key) && typeof key[0] === 'string' && key[0].startsWith(prefix));
}

export const revalidateSamples = () => revalidatePrefix('samples/');
export const revalidateMidi = () => revalidatePrefix('midi/');
export const revalidateTracks = () => revalidatePrefix('tracks/');
