// The facades the pages use: each service's stubs under short lower-camel-case
// names, with request defaults filled in (the caller's own fields win) and
// received records converted into complete page-side records.
import { withDefaults } from './model';
import {
  DuplicateGroup,
  FilterStats,
  MatchResult,
  ThirdPartyLibrary,
  Track,
  TrackCue,
  TrackFilterStats,
  ClaudeAuthStatus,
  ElevenLabsInfo,
  ExploreData,
  Folder,
  LibraryStats,
  PathNode,
  Sample,
  TagNode,
  ProviderInfo,
  Settings,
  Tag,
  TagStats,
  UpdateInfo,
  YouTubeArtworkInfo,
  type AISelectOptions,
  type CompleteOptions,
  type GenerateSetOptions,
  type MatchOpts,
  type SampleFilter,
  type SimilarOpts,
  type TrackFilter,
  type VariationOptions,
} from './records';
import * as S from './stubs';

export const DEFAULT_EXPLORE_POINTS = 8000;

export const sampleFilterDefaults: SampleFilter = {
  folderId: 0,
  search: '',
  limit: 500,
  offset: 0,
  sortBy: 'name',
  sortDir: 'asc',
  key: '',
  scale: '',
  keyScales: [],
  bpmMin: 0,
  bpmMax: 0,
  brightnessMin: 0,
  brightnessMax: 0,
  durationMin: 0,
  durationMax: 0,
  loopOnly: false,
  oneShotOnly: false,
  favoritesOnly: false,
  ids: [],
  tag: '',
  tags: [],
  tagMode: 'all',
  pathSegments: [],
  pathMode: 'all',
};

export const trackFilterDefaults: TrackFilter = {
  folderId: 0,
  search: '',
  limit: 500,
  offset: 0,
  sortBy: 'artist',
  sortDir: 'asc',
  key: '',
  scale: '',
  keyScales: [],
  bpmMin: 0,
  bpmMax: 0,
  durationMin: 0,
  durationMax: 0,
  energyMin: 0,
  energyMax: 0,
  genre: '',
  yearMin: 0,
  yearMax: 0,
  favoritesOnly: false,
  ids: [],
  tags: [],
  tagMode: 'all',
};

const similarDefaults: SimilarOpts = { k: 50, timbreWeight: 1, rhythmWeight: 1, pitchWeight: 1 };

export const matchDefaults: MatchOpts = {
  ...similarDefaults,
  bpmTolerancePct: 0.06,
  useKeyFilter: true,
  useBpmFilter: true,
  useCategoryFilter: false,
  target: 'samples',
};

const aiSelectDefaults: AISelectOptions = { limit: 0, sortBy: '', sortDir: '' };

const completeDefaults: CompleteOptions = {
  addCount: 10,
  strategy: 'chain',
  scope: 'set',
  chapterId: 0,
  requireHarmonic: false,
  bpmTolerance: 0,
  timbreWeight: 0,
  rhythmWeight: 0,
  pitchWeight: 0,
};

const generateSetDefaults: GenerateSetOptions = {
  targetCount: 15,
  allowChapters: true,
  excludeTrackIds: [],
  maxTurns: 0,
  deadlineSeconds: 0,
};

const variationDefaults: VariationOptions = {
  name: '',
  keepFraction: 0.25,
  candidates: 5,
  requireHarmonic: false,
  seed: 0,
  timbreWeight: 0,
  rhythmWeight: 0,
  pitchWeight: 0,
};

/** A sample filter with the list defaults (limit 500). */
export function sampleFilter(f?: Partial<SampleFilter> | null): SampleFilter {
  return withDefaults(sampleFilterDefaults, f);
}

/** A sample filter for statistics and maps: the same defaults, limit 0. */
function sampleStatsFilter(f?: Partial<SampleFilter> | null): SampleFilter {
  return withDefaults({ ...sampleFilterDefaults, limit: 0 }, f);
}

export function trackFilter(f?: Partial<TrackFilter> | null): TrackFilter {
  return withDefaults(trackFilterDefaults, f);
}

const { AISelectSamples, CopyPath, DetectThirdPartyLibraries, ...libraryRest } = S.library;

export const libraryApi = {
  ...S.passThrough(libraryRest),
  copyPath: CopyPath,
  /** A second name for copyPath: puts a text on the clipboard. */
  copyText: CopyPath,
  detectThirdParty: async () => ThirdPartyLibrary.list(await DetectThirdPartyLibraries()),
  findDuplicates: async () => DuplicateGroup.list(await S.library.FindDuplicates()),
  getTagStats: async () => TagStats.from(await S.library.GetTagStats()),
  listSamples: async (filter?: Partial<SampleFilter>) => Sample.list(await S.library.ListSamples(sampleFilter(filter))),
  getSample: async (id: number) => Sample.maybe(await S.library.GetSample(id)),
  listFolders: async () => Folder.list(await S.library.ListFolders()),
  getFilterStats: async (filter?: Partial<SampleFilter>) => FilterStats.from(await S.library.GetFilterStats(sampleStatsFilter(filter))),
  listTagTreeFiltered: async (filter?: Partial<SampleFilter>) =>
    TagNode.list(await S.library.ListTagTreeFiltered(sampleStatsFilter(filter))),
  listTagTree: async () => TagNode.list(await S.library.ListTagTree()),
  getPathTree: async () => PathNode.list(await S.library.GetPathTree()),
  getPathTreeForFolder: async (folderId: number) => PathNode.list(await S.library.GetPathTreeForFolder(folderId)),
  getExploreData: async (filter?: Partial<SampleFilter>, maxPoints?: number) =>
    ExploreData.from(await S.library.GetExploreData(sampleStatsFilter(filter), maxPoints ?? DEFAULT_EXPLORE_POINTS)),
  getLibraryStats: async () => LibraryStats.from(await S.library.GetLibraryStats()),
  similarWeighted: (id: number, opts?: Partial<SimilarOpts>) =>
    S.library.SimilarWeighted(id, withDefaults(similarDefaults, opts)),
  similarToFile: (path: string, opts?: Partial<SimilarOpts>) =>
    S.library.SimilarToFile(path, withDefaults(similarDefaults, opts)),
  matchTrack: async (path: string, opts?: Partial<MatchOpts>) =>
    MatchResult.from(await S.library.MatchTrack(path, withDefaults(matchDefaults, opts))),
  createTag: (name: string, group: string, source: string, color: string, kind: string, parentId?: number) =>
    S.library.CreateTag(name, group, source, color, kind, parentId ?? 0),
  listTags: async () => Tag.list(await S.library.ListTags()),
};

export const sampleSelectApi = {
  select: (query: string, opts?: Partial<AISelectOptions>) => AISelectSamples(query, withDefaults(aiSelectDefaults, opts)),
};

const { AISelectTracks, ...trackRest } = S.track;

export const tracksApi = {
  ...S.passThrough(trackRest),
  aiSelectTracks: (query: string, opts?: Partial<AISelectOptions>) =>
    AISelectTracks(query, withDefaults(aiSelectDefaults, opts)),
  listTracks: async (filter?: Partial<TrackFilter>) => Track.list(await S.track.ListTracks(trackFilter(filter))),
  // The track statistics keep the list defaults, limit 500 included.
  getTrackFilterStats: async (filter?: Partial<TrackFilter>) =>
    TrackFilterStats.from(await S.track.GetTrackFilterStats(trackFilter(filter))),
  getTrackTagStats: async () => TagStats.from(await S.track.GetTrackTagStats()),
  listCues: async (trackId: number) => TrackCue.list(await S.track.ListCues(trackId)),
  getTrackExploreData: (filter?: Partial<TrackFilter>, maxPoints?: number) =>
    S.track.GetTrackExploreData(withDefaults({ ...trackFilterDefaults, limit: 0 }, filter), maxPoints ?? DEFAULT_EXPLORE_POINTS),
  similarTracksWeighted: (id: number, opts?: Partial<SimilarOpts>) =>
    S.track.SimilarTracksWeighted(id, withDefaults(similarDefaults, opts)),
};

export const playlistsApi = {
  ...S.passThrough(S.playlist),
  createPlaylist: (name: string, second?: string, third?: string) => S.playlist.CreatePlaylist(name, second ?? '', third ?? ''),
  addChapter: (set: number, name: string, third?: string) => S.playlist.AddChapter(set, name, third ?? ''),
  completeSet: (set: number, opts?: Partial<CompleteOptions>) => S.playlist.CompleteSet(set, withDefaults(completeDefaults, opts)),
  generateSet: (first: string, opts?: Partial<GenerateSetOptions>) =>
    S.playlist.GenerateSet(first, withDefaults(generateSetDefaults, opts)),
  shuffleVariation: (set: number, opts?: Partial<VariationOptions>) =>
    S.playlist.ShuffleVariation(set, withDefaults(variationDefaults, opts)),
};

export const kitGenApi = S.passThrough(S.kitGen);

export const kitsApi = {
  ...S.passThrough(S.kits),
  listKitExports: (kitId: number, limit?: number) => S.kits.ListKitExports(kitId, limit ?? 0),
};

export const patternsApi = S.passThrough(S.patterns);

export const providersApi = {
  ...S.passThrough(S.providers),
  list: async () => ProviderInfo.list(await S.providers.List()),
  getYouTubeArtwork: async () => YouTubeArtworkInfo.from(await S.providers.GetYouTubeArtwork()),
  getElevenLabs: async () => ElevenLabsInfo.from(await S.providers.GetElevenLabs()),
  getClaudeAuth: async () => ClaudeAuthStatus.from(await S.providers.GetClaudeAuth()),
};

const settingsOf = <A extends unknown[]>(stub: (...a: A) => Promise<unknown>) => async (...a: A) => Settings.from(await stub(...a));

export const configApi = {
  get: settingsOf(S.config.Get),
  setAnalysisWorkers: settingsOf((n: number) => S.config.SetAnalysisWorkers(n)),
  setLibraryMode: settingsOf((mode: string) => S.config.SetLibraryMode(mode)),
  setSpeechOutputDir: settingsOf((dir: string) => S.config.SetSpeechOutputDir(dir)),
  pickSpeechOutputDir: settingsOf(() => S.config.PickSpeechOutputDir()),
};

/** URL-encodes like the page's media addresses need: all but letters, digits and - _ . ! ~ * ' ( ). */
function encodePath(path: string): string {
  return encodeURIComponent(path);
}

export const playerApi = {
  waveform: (path: string, buckets: number) => S.player.Waveform(path, buckets),
  waveformStereo: (path: string, buckets: number) => S.player.WaveformStereo(path, buckets),
  spectrogram: (path: string) => S.player.Spectrogram(path),
  trimSample: (opts: unknown) => S.player.TrimSample(opts),
  /** The media address of a file; a given version (0 too) makes a changed file a new address. */
  mediaURL: (path: string, version?: number | string | null): string =>
    `/_media/?path=${encodePath(path)}${version !== undefined && version !== null ? `&v=${version}` : ''}`,
  /** The media address of an image, scaled to the width when one is given. */
  artworkURL: (path: string, width?: number | null): string =>
    `/_media/?path=${encodePath(path)}${width ? `&w=${width}` : ''}`,
};

/** The update service's two stubs; no facade. */
export const CheckForUpdate = async () => UpdateInfo.maybe(await S.updater.CheckForUpdate());
export const DownloadAndApply = async (): Promise<void> => {
  await S.updater.DownloadAndApply();
};
