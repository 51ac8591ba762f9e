// The records that the frame's services take and return. Later pages add the
// records of their own services beside their facades, in the same form.
import { bool, lazy, list, map, model, num, opt, rec, str } from './model';

export type LibraryMode = 'samples' | 'tracks' | 'midi';

export interface Settings {
  analysisWorkers: number;
  effectiveAnalysisWorkers: number;
  defaultAnalysisWorkers: number;
  maxAnalysisWorkers: number;
  tagWorkers: number;
  effectiveTagWorkers: number;
  defaultTagWorkers: number;
  maxTagWorkers: number;
  tagBatchSize: number;
  effectiveTagBatchSize: number;
  defaultTagBatchSize: number;
  maxTagBatchSize: number;
  libraryMode: string;
  speechOutputDir: string;
  effectiveSpeechOutputDir: string;
  defaultSpeechOutputDir: string;
}
export const Settings = model<Settings>({
  analysisWorkers: num,
  effectiveAnalysisWorkers: num,
  defaultAnalysisWorkers: num,
  maxAnalysisWorkers: num,
  tagWorkers: num,
  effectiveTagWorkers: num,
  defaultTagWorkers: num,
  maxTagWorkers: num,
  tagBatchSize: num,
  effectiveTagBatchSize: num,
  defaultTagBatchSize: num,
  maxTagBatchSize: num,
  libraryMode: str,
  speechOutputDir: str,
  effectiveSpeechOutputDir: str,
  defaultSpeechOutputDir: str,
});

export interface ProviderInfo {
  id: string;
  displayName: string;
  active: boolean;
  hasKey: boolean;
  keyFromEnv: boolean;
  model: string;
  agentModel: string;
  agentModelOverride: string;
  envVar: string;
  subscriptionAuth: boolean;
}
export const ProviderInfo = model<ProviderInfo>({
  id: str,
  displayName: str,
  active: bool,
  hasKey: bool,
  keyFromEnv: bool,
  model: str,
  agentModel: str,
  agentModelOverride: str,
  envVar: str,
  subscriptionAuth: bool,
});

/** The state of one service key (the speech service's, the video site's). */
export interface KeyInfo {
  hasKey: boolean;
  keyFromEnv: boolean;
  envVar: string;
}
const keyInfoFields = { hasKey: bool, keyFromEnv: bool, envVar: str };
export type ElevenLabsInfo = KeyInfo;
export const ElevenLabsInfo = model<ElevenLabsInfo>(keyInfoFields);
export type YouTubeArtworkInfo = KeyInfo;
export const YouTubeArtworkInfo = model<YouTubeArtworkInfo>(keyInfoFields);

export interface FileInfo {
  path: string;
  exists: boolean;
  size: number;
  modified: string;
  mode: string;
}
export const FileInfo = model<FileInfo>({ path: str, exists: bool, size: num, modified: str, mode: str });

export interface ClaudeAuthStatus {
  binaryPath: string;
  binaryVersion: string;
  versionError: string;
  loggedIn: boolean;
  configFile: FileInfo;
  credentialsFile: FileInfo;
  stateDir: FileInfo;
  authenticated: boolean;
}
export const ClaudeAuthStatus = model<ClaudeAuthStatus>({
  binaryPath: str,
  binaryVersion: str,
  versionError: str,
  loggedIn: bool,
  configFile: rec(FileInfo),
  credentialsFile: rec(FileInfo),
  stateDir: rec(FileInfo),
  authenticated: bool,
});

export interface UpdateInfo {
  version: string;
  releaseDate: string;
  releaseNotes: string;
  size: number;
  downloadURL: string;
  checksum: string;
}
export const UpdateInfo = model<UpdateInfo>({
  version: str,
  releaseDate: str,
  releaseNotes: str,
  size: num,
  downloadURL: str,
  checksum: str,
});

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percentage: number;
  bytesPerSecond: number;
}
export const DownloadProgress = model<DownloadProgress>({ downloaded: num, total: num, percentage: num, bytesPerSecond: num });

export interface FilesDroppedPayload {
  files: string[];
  folderIds: number[] | null;
  mode: string;
  error: string;
}
export const FilesDroppedPayload = model<FilesDroppedPayload>({
  files: list(str),
  // null when the import returned no folders
  folderIds: opt(list(num)),
  mode: str,
  error: str,
});

export interface DiscoverDropPayload {
  files: string[];
}
export const DiscoverDropPayload = model<DiscoverDropPayload>({ files: list(str) });

/** A key and scale pair of a filter ("C", "minor"). */
export interface KeyScalePair {
  key: string;
  scale: string;
}
export const KeyScalePair = model<KeyScalePair>({ key: str, scale: str });

export interface SampleFilter {
  folderId: number;
  search: string;
  limit: number;
  offset: number;
  sortBy: string;
  sortDir: string;
  key: string;
  scale: string;
  keyScales: KeyScalePair[];
  bpmMin: number;
  bpmMax: number;
  brightnessMin: number;
  brightnessMax: number;
  durationMin: number;
  durationMax: number;
  loopOnly: boolean;
  oneShotOnly: boolean;
  favoritesOnly: boolean;
  ids: number[];
  tag: string;
  tags: string[];
  tagMode: string;
  pathSegments: string[];
  pathMode: string;
}

export interface TrackFilter {
  folderId: number;
  search: string;
  limit: number;
  offset: number;
  sortBy: string;
  sortDir: string;
  key: string;
  scale: string;
  keyScales: KeyScalePair[];
  bpmMin: number;
  bpmMax: number;
  durationMin: number;
  durationMax: number;
  energyMin: number;
  energyMax: number;
  genre: string;
  yearMin: number;
  yearMax: number;
  favoritesOnly: boolean;
  ids: number[];
  tags: string[];
  tagMode: string;
}

export interface SimilarOpts {
  k: number;
  timbreWeight: number;
  rhythmWeight: number;
  pitchWeight: number;
}

export interface MatchOpts extends SimilarOpts {
  bpmTolerancePct: number;
  useKeyFilter: boolean;
  useBpmFilter: boolean;
  useCategoryFilter: boolean;
  target: string;
}

export interface AISelectOptions {
  limit: number;
  sortBy: string;
  sortDir: string;
}
export type AISelectTracksOptions = AISelectOptions;

export interface CompleteOptions {
  addCount: number;
  strategy: string;
  scope: string;
  chapterId: number;
  requireHarmonic: boolean;
  bpmTolerance: number;
  timbreWeight: number;
  rhythmWeight: number;
  pitchWeight: number;
}

export interface GenerateSetOptions {
  targetCount: number;
  allowChapters: boolean;
  excludeTrackIds: number[];
  maxTurns: number;
  deadlineSeconds: number;
}

export interface VariationOptions {
  name: string;
  keepFraction: number;
  candidates: number;
  requireHarmonic: boolean;
  seed: number;
  timbreWeight: number;
  rhythmWeight: number;
  pitchWeight: number;
}

/** A tag with its usage count, as the tag listings return it. */
export interface Tag {
  id: number;
  name: string;
  label: string;
  group: string;
  source: string;
  count: number;
  parentId: number | null;
  color: string;
  kind: string;
}
export const Tag = model<Tag>({
  id: num,
  name: str,
  label: str,
  group: str,
  source: str,
  count: num,
  parentId: opt(num),
  color: str,
  kind: str,
});


/** One sample of the library; values not yet known are null. */
export interface Sample {
  id: number;
  path: string;
  folderId: number;
  name: string;
  ext: string;
  size: number;
  mtime: number;
  hash: string;
  relPath: string;
  pathSegments: string[];
  duration: number | null;
  sampleRate: number | null;
  channels: number | null;
  bitDepth: number | null;
  format: string | null;
  bitrate: number | null;
  key: string | null;
  scale: string | null;
  keyConf: number | null;
  bpm: number | null;
  bpmConf: number | null;
  keySource: string;
  bpmSource: string;
  brightness: number | null;
  rms: number | null;
  zcr: number | null;
  isLoop: boolean | null;
  attack: number | null;
  analyzedAt: number | null;
  aiTaggedAt: number | null;
  favorite: boolean;
  memo: string;
  artist: string;
  album: string;
  title: string;
  track: string;
  year: string;
  comment: string;
  genre: string;
  label: string;
  tags: string[];
}
export const Sample = model<Sample>({
  id: num,
  path: str,
  folderId: num,
  name: str,
  ext: str,
  size: num,
  mtime: num,
  hash: str,
  relPath: str,
  pathSegments: list(str),
  duration: opt(num),
  sampleRate: opt(num),
  channels: opt(num),
  bitDepth: opt(num),
  format: opt(str),
  bitrate: opt(num),
  key: opt(str),
  scale: opt(str),
  keyConf: opt(num),
  bpm: opt(num),
  bpmConf: opt(num),
  keySource: str,
  bpmSource: str,
  brightness: opt(num),
  rms: opt(num),
  zcr: opt(num),
  isLoop: opt(bool),
  attack: opt(num),
  analyzedAt: opt(num),
  aiTaggedAt: opt(num),
  favorite: bool,
  memo: str,
  artist: str,
  album: str,
  title: str,
  track: str,
  year: str,
  comment: str,
  genre: str,
  label: str,
  tags: list(str),
});

/** One watched sample folder with its totals. */
export interface Folder {
  id: number;
  path: string;
  addedAt: number;
  birthAt: number | null;
  sizeBytes: number;
  sampleCount: number;
  color: string;
}
export const Folder = model<Folder>({
  id: num,
  path: str,
  addedAt: num,
  birthAt: opt(num),
  sizeBytes: num,
  sampleCount: num,
  color: str,
});

/** A node of the tag tree: the tag, its roll-up count and its children. */
export interface TagNode extends Tag {
  rollupCount: number;
  children: TagNode[];
}
export const TagNode: ReturnType<typeof model<TagNode>> = model<TagNode>({
  id: num,
  name: str,
  label: str,
  group: str,
  source: str,
  count: num,
  parentId: opt(num),
  color: str,
  kind: str,
  rollupCount: num,
  children: list(lazy(() => TagNode)),
});

/** A node of a folder's path tree. */
export interface PathNode {
  segment: string;
  subpath: string;
  depth: number;
  count: number;
  children: PathNode[];
}
export const PathNode: ReturnType<typeof model<PathNode>> = model<PathNode>({
  segment: str,
  subpath: str,
  depth: num,
  count: num,
  children: list(lazy(() => PathNode)),
});

/** One sample on the explore map, with its learned position and six feature values. */
export interface ExplorePoint {
  id: number;
  name: string;
  folderId: number;
  key: string | null;
  scale: string | null;
  bpm: number | null;
  isLoop: boolean | null;
  favorite: boolean;
  keyConf: number | null;
  bpmConf: number | null;
  keySource: string;
  bpmSource: string;
  categoryId: number | null;
  category: string;
  categoryColor: string;
  subcategory: string;
  subcategoryId: number | null;
  x: number;
  y: number;
  z: number;
  fBright: number;
  fRms: number;
  fZcr: number;
  fAttack: number;
  fBpm: number;
  fDur: number;
}
export const ExplorePoint = model<ExplorePoint>({
  id: num,
  name: str,
  folderId: num,
  key: opt(str),
  scale: opt(str),
  bpm: opt(num),
  isLoop: opt(bool),
  favorite: bool,
  keyConf: opt(num),
  bpmConf: opt(num),
  keySource: str,
  bpmSource: str,
  categoryId: opt(num),
  category: str,
  categoryColor: str,
  subcategory: str,
  subcategoryId: opt(num),
  x: num,
  y: num,
  z: num,
  fBright: num,
  fRms: num,
  fZcr: num,
  fAttack: num,
  fBpm: num,
  fDur: num,
});

/** Items of one key in a major and in a minor scale. */
export interface KeyWheelSlice {
  key: string;
  major: number;
  minor: number;
}
export const KeyWheelSlice = model<KeyWheelSlice>({ key: str, major: num, minor: num });

/** The Pearson correlation of two feature names. */
export interface FeatureCorrelation {
  a: string;
  b: string;
  r: number;
}
export const FeatureCorrelation = model<FeatureCorrelation>({ a: str, b: str, r: num });

/** One category of the map's breakdown; id 0 for a category without a tag. */
export interface CategorySlice {
  id: number;
  name: string;
  color: string;
  count: number;
}
export const CategorySlice = model<CategorySlice>({ id: num, name: str, color: str, count: num });

/** The explore map; lists sent as null arrive here as empty lists. */
export interface ExploreData {
  points: ExplorePoint[];
  total: number;
  analyzed: number;
  keyWheel: KeyWheelSlice[];
  correlations: FeatureCorrelation[];
  categories: CategorySlice[];
}
export const ExploreData = model<ExploreData>({
  points: list(ExplorePoint),
  total: num,
  analyzed: num,
  keyWheel: list(KeyWheelSlice),
  correlations: list(FeatureCorrelation),
  categories: list(CategorySlice),
});

/** A label and its count (a format, a sample rate, a folder). */
export interface Bucket {
  label: string;
  count: number;
}
export const Bucket = model<Bucket>({ label: str, count: num });

export interface LibraryStats {
  total: number;
  analyzed: number;
  pendingAnalysis: number;
  tagged: number;
  untagged: number;
  loops: number;
  oneShots: number;
  folders: number;
  duplicateGroups: number;
  totalDuration: number;
  formats: Bucket[];
  sampleRates: Bucket[];
  perFolder: Bucket[];
}
export const LibraryStats = model<LibraryStats>({
  total: num,
  analyzed: num,
  pendingAnalysis: num,
  tagged: num,
  untagged: num,
  loops: num,
  oneShots: num,
  folders: num,
  duplicateGroups: num,
  totalDuration: num,
  formats: list(Bucket),
  sampleRates: list(Bucket),
  perFolder: list(Bucket),
});

/** One tag's statistics. */
export interface TagStat {
  id: number;
  name: string;
  group: string;
  source: string;
  count: number;
  avgConf: number;
  bySource: Record<string, number>;
}
export const TagStat = model<TagStat>({
  id: num,
  name: str,
  group: str,
  source: str,
  count: num,
  avgConf: num,
  bySource: map(num),
});

export interface TagStats {
  tags: TagStat[];
  sourceTotals: Record<string, number>;
  totalTags: number;
  totalRel: number;
  groupSamples: Record<string, number>;
}
export const TagStats = model<TagStats>({
  tags: list(TagStat),
  sourceTotals: map(num),
  totalTags: num,
  totalRel: num,
  groupSamples: map(num),
});

/** Statistics of the samples a filter matches. */
export interface FilterStats {
  total: number;
  keys: Bucket[];
  bpm: Bucket[];
  duration: Bucket[];
  loops: number;
  oneShots: number;
  analyzed: number;
}
export const FilterStats = model<FilterStats>({
  total: num,
  keys: list(Bucket),
  bpm: list(Bucket),
  duration: list(Bucket),
  loops: num,
  oneShots: num,
  analyzed: num,
});

/** Statistics of the tracks a filter matches. */
export interface TrackFilterStats {
  total: number;
  keys: Bucket[];
  bpm: Bucket[];
  duration: Bucket[];
  energy: Bucket[];
  genres: Bucket[];
  analyzed: number;
}
export const TrackFilterStats = model<TrackFilterStats>({
  total: num,
  keys: list(Bucket),
  bpm: list(Bucket),
  duration: list(Bucket),
  energy: list(Bucket),
  genres: list(Bucket),
  analyzed: num,
});

/** One track of the track library; values not yet known are null. */
export interface Track {
  id: number;
  path: string;
  folderId: number;
  name: string;
  ext: string;
  size: number;
  mtime: number;
  hash: string;
  relPath: string;
  duration: number | null;
  sampleRate: number | null;
  channels: number | null;
  bitDepth: number | null;
  format: string | null;
  bitrate: number | null;
  key: string | null;
  scale: string | null;
  keyConf: number | null;
  bpm: number | null;
  bpmConf: number | null;
  keySource: string;
  bpmSource: string;
  brightness: number | null;
  rms: number | null;
  zcr: number | null;
  attack: number | null;
  energy: number | null;
  energyConf: number | null;
  artist: string;
  title: string;
  album: string;
  genre: string;
  year: string;
  label: string;
  comment: string;
  artworkPath: string;
  previewOffset: number | null;
  analyzedAt: number | null;
  aiTaggedAt: number | null;
  favorite: boolean;
  memo: string;
  tags: string[];
}
export const Track = model<Track>({
  id: num,
  path: str,
  folderId: num,
  name: str,
  ext: str,
  size: num,
  mtime: num,
  hash: str,
  relPath: str,
  duration: opt(num),
  sampleRate: opt(num),
  channels: opt(num),
  bitDepth: opt(num),
  format: opt(str),
  bitrate: opt(num),
  key: opt(str),
  scale: opt(str),
  keyConf: opt(num),
  bpm: opt(num),
  bpmConf: opt(num),
  keySource: str,
  bpmSource: str,
  brightness: opt(num),
  rms: opt(num),
  zcr: opt(num),
  attack: opt(num),
  energy: opt(num),
  energyConf: opt(num),
  artist: str,
  title: str,
  album: str,
  genre: str,
  year: str,
  label: str,
  comment: str,
  artworkPath: str,
  previewOffset: opt(num),
  analyzedAt: opt(num),
  aiTaggedAt: opt(num),
  favorite: bool,
  memo: str,
  tags: list(str),
});

/** A cue point of a track. */
export interface TrackCue {
  id: number;
  trackId: number;
  position: number;
  kind: string;
  label: string;
}
export const TrackCue = model<TrackCue>({ id: num, trackId: num, position: num, kind: str, label: str });

export interface SimilarResult {
  sample: Sample;
  distance: number;
  score: number;
}
export const SimilarResult = model<SimilarResult>({ sample: rec(Sample), distance: num, score: num });

export interface SimilarTrackResult {
  track: Track;
  distance: number;
  score: number;
}
export const SimilarTrackResult = model<SimilarTrackResult>({ track: rec(Track), distance: num, score: num });

export interface KeyScale {
  key: string;
  scale: string;
}
export const KeyScale = model<KeyScale>({ key: str, scale: str });

/** What the matcher read from an outside audio file. */
export interface TrackAnalysis {
  path: string;
  name: string;
  key: string;
  scale: string;
  keyConf: number;
  bpm: number;
  bpmConf: number;
  duration: number;
  tags: string[];
  compatibleKeys: KeyScale[];
}
export const TrackAnalysis = model<TrackAnalysis>({
  path: str,
  name: str,
  key: str,
  scale: str,
  keyConf: num,
  bpm: num,
  bpmConf: num,
  duration: num,
  tags: list(str),
  compatibleKeys: list(KeyScale),
});

/** The matcher's reply: the analysis and the list searched (the other stays empty). */
export interface MatchResult {
  analysis: TrackAnalysis;
  samples: SimilarResult[];
  tracks: SimilarTrackResult[];
}
export const MatchResult = model<MatchResult>({
  analysis: rec(TrackAnalysis),
  samples: list(SimilarResult),
  tracks: list(SimilarTrackResult),
});

/** Another music tool's sample folder in its default place. */
export interface ThirdPartyLibrary {
  name: string;
  path: string;
  exists: boolean;
}
export const ThirdPartyLibrary = model<ThirdPartyLibrary>({ name: str, path: str, exists: bool });

/** Samples that share one content hash. */
export interface DuplicateGroup {
  hash: string;
  samples: Sample[];
}
export const DuplicateGroup = model<DuplicateGroup>({ hash: str, samples: list(Sample) });
