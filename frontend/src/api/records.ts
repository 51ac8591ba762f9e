// The records that the frame's services take and return. Later pages add the
// records of their own services beside their facades, in the same form.
import { bool, lazy, list, model, num, opt, rec, str } from './model';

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
