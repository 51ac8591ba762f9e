// One typed function per bound method: the method's arguments in order, a
// promise of its decoded result. A stub names its method by service and
// method name, the way the program's call table registers it.
import { call } from './transport';

/** The program's service names: the last folder of each service's package. */
export const Services = {
  library: 'library',
  player: 'player',
  track: 'track',
  playlist: 'playlist',
  generate: 'generate',
  patterngen: 'patterngen',
  providers: 'providers',
  config: 'config',
  updater: 'services',
} as const;

export type Stub = (...args: any[]) => Promise<any>;

/** A stub per method name, keyed by the method's own name. */
export function stubs<const N extends readonly string[]>(service: string, names: N): { [K in N[number]]: Stub } {
  const out = {} as Record<string, Stub>;
  for (const name of names) out[name] = (...args: unknown[]) => call(service, name, ...args);
  return out as { [K in N[number]]: Stub };
}

/** The facade name of a bound method: its first letter in lower case. */
export function facadeName(method: string): string {
  return method.charAt(0).toLowerCase() + method.slice(1);
}

type Lower<S extends string> = S extends `${infer F}${infer R}` ? `${Lowercase<F>}${R}` : S;

/** A facade object over stubs: each under its facade name, passing arguments through. */
export function passThrough<T extends Record<string, Stub>>(s: T): { [K in keyof T & string as Lower<K>]: T[K] } {
  const out: Record<string, Stub> = {};
  for (const [name, fn] of Object.entries(s)) out[facadeName(name)] = fn;
  return out as { [K in keyof T & string as Lower<K>]: T[K] };
}

export const LibraryMethods = [
  'AddFolder', 'AddTag', 'AnalyzePending', 'CancelAnalysis', 'CancelDragOut', 'CancelScan', 'CancelTagging',
  'CopyPath', 'CountPendingAITag', 'CountPendingAnalysis', 'CountPendingEmbedding', 'CountSamples', 'CreateTag',
  'DetectThirdPartyLibraries', 'FindDuplicates', 'GetExploreData', 'GetFacets', 'GetFilterStats', 'GetLibraryStats',
  'GetPathSegments', 'GetPathTree', 'GetPathTreeForFolder', 'GetSample', 'GetTagStats', 'ImportPaths', 'IsAnalyzing',
  'IsRecomputingEmbeddings', 'IsScanning', 'IsTagging', 'ListFolders', 'ListSamples', 'ListTagTree',
  'ListTagTreeFiltered', 'ListTags', 'MatchTrack', 'MoveTag', 'PickFile', 'PickFolder', 'PickFolders', 'Ping',
  'PrefetchDragOut', 'PrepareDragOut', 'RecomputeEmbeddings', 'RemoveFolder', 'RemoveTag', 'RescanAll',
  'RescanFolder', 'RevealInFinder', 'SetFavorite', 'SetFolderColor', 'SetMemo', 'SetTagColor', 'Similar',
  'SimilarToFile', 'SimilarWeighted', 'TagPending', 'AISelectSamples',
] as const;

export const TrackMethods = [
  'AISelectTracks', 'AddTrackFolder', 'AnalyzeTracks', 'CancelTrackAnalysis', 'CancelTrackScan',
  'CountPendingTrackAnalysis', 'CountTracks', 'GetTrack', 'GetTrackExploreData', 'GetTrackFacets',
  'GetTrackFilterStats', 'GetTrackLibraryStats', 'GetTrackTagStats', 'ImportTracks', 'IsAnalyzingTracks',
  'IsScanningTracks', 'ListCues', 'ListTrackFolders', 'ListTrackTags', 'ListTracks', 'PickTrackFolder',
  'PickTrackFolders', 'RemoveTrackFolder', 'RescanTrackFolder', 'RescanTracks', 'SaveCues', 'SetTrackFavorite',
  'SetTrackFolderColor', 'SetTrackMemo', 'SimilarTracks', 'SimilarTracksWeighted',
] as const;

export const PlaylistMethods = [
  'AddChapter', 'AddEdge', 'AddToPlaylist', 'ClearGraph', 'CommitDraft', 'CompleteSet', 'CreatePlaylist',
  'DeleteChapter', 'DeletePlaylist', 'ExportPlaylist', 'FindDuplicateSongs', 'GenerateSet', 'GetGraph',
  'GetPlaylist', 'ListChapters', 'ListPlaylistTracks', 'ListPlaylists', 'MagicSort', 'MoveItems', 'Recommend',
  'RemoveDuplicateSongs', 'RemoveEdge', 'RemoveFromPlaylist', 'RenameChapter', 'RenamePlaylist',
  'ReorderChapters', 'ReorderPlaylist', 'SeedGraphFromOrder', 'SetChapterColor', 'SetItemNote',
  'SetNodePositions', 'SetPlaylistColor', 'SetPlaylistDescription', 'ShuffleVariation', 'StraightenGraph',
] as const;

export const KitGenMethods = [
  'PreviewLayout', 'GenerateKitPlan', 'GenerateAbleton', 'GenerateMaschine', 'DefaultOutputDir', 'PickOutputDir',
] as const;

export const KitMethods = [
  'SaveKit', 'ListKits', 'GetKit', 'RenameKit', 'SetKitColor', 'SetKitDescription', 'DeleteKit', 'DuplicateKit',
  'ListKitExports', 'DeleteKitExport',
] as const;

export const PatternMethods = [
  'DefaultOutputDir', 'ExportAbleton', 'ExportMidi', 'GenerateAI', 'ImportMidi', 'ListGenres', 'PickMidiFile',
  'PickOutputDir', 'Preview',
] as const;

export const ProviderMethods = [
  'List', 'SetKey', 'SetActive', 'SetModel', 'SetAgentModel', 'GetYouTubeArtwork', 'SetYouTubeKey',
  'GetElevenLabs', 'SetElevenLabsKey', 'GetClaudeAuth', 'RevealClaudeConfig', 'LaunchClaudeLogin',
] as const;

export const ConfigMethods = ['Get', 'SetAnalysisWorkers', 'SetLibraryMode', 'SetSpeechOutputDir', 'PickSpeechOutputDir'] as const;

export const PlayerMethods = ['Waveform', 'WaveformStereo', 'Spectrogram', 'TrimSample'] as const;

export const library = stubs(Services.library, LibraryMethods);
export const track = stubs(Services.track, TrackMethods);
export const playlist = stubs(Services.playlist, PlaylistMethods);
export const kitGen = stubs(Services.generate, KitGenMethods);
export const kits = stubs(Services.generate, KitMethods);
export const patterns = stubs(Services.patterngen, PatternMethods);
export const providers = stubs(Services.providers, ProviderMethods);
export const config = stubs(Services.config, ConfigMethods);
export const player = stubs(Services.player, PlayerMethods);
export const updater = stubs(Services.updater, ['CheckForUpdate', 'DownloadAndApply'] as const);
