/*
 * Exposes the application's services to page calls. Each function registers a namespace string and
 * a method name together with the member function that answers them. Five functions cover
 * "library", "player", "providers" and "config", plus the updater, which is registered under
 * "services". Each takes the service pointer and passes it to every Bind, with no null check here.
 */
#include "service_bindings.h"

namespace mt::app {

// Callers use the two strings, not the C++ member. Renaming a member means editing only the &S::
// side, while changing a string changes the name callers must use. A service method cannot be
// reached by a call until a line here binds it.
void BindLibrary(platform::shell::CallRegistry& calls, library::Service* svc) {
  using S = library::Service;
  // In each of these functions, the method string equals the member's own name.
  calls.Bind("library", "Ping", svc, &S::Ping);
  calls.Bind("library", "PickFolder", svc, &S::PickFolder);
  calls.Bind("library", "PickFolders", svc, &S::PickFolders);
  calls.Bind("library", "PickFile", svc, &S::PickFile);
  calls.Bind("library", "RevealInFinder", svc, &S::RevealInFinder);
  calls.Bind("library", "CopyPath", svc, &S::CopyPath);
  calls.Bind("library", "AddFolder", svc, &S::AddFolder);
  calls.Bind("library", "ImportPaths", svc, &S::ImportPaths);
  calls.Bind("library", "ListFolders", svc, &S::ListFolders);
  calls.Bind("library", "RemoveFolder", svc, &S::RemoveFolder);
  calls.Bind("library", "SetFolderColor", svc, &S::SetFolderColor);
  // Scanning, analysis and tagging each have a start binding, a Cancel binding and an Is binding
  // here.
  calls.Bind("library", "RescanAll", svc, &S::RescanAll);
  calls.Bind("library", "RescanFolder", svc, &S::RescanFolder);
  calls.Bind("library", "CancelScan", svc, &S::CancelScan);
  calls.Bind("library", "IsScanning", svc, &S::IsScanning);
  calls.Bind("library", "CountPendingEnrichment", svc, &S::CountPendingEnrichment);
  calls.Bind("library", "DetectThirdPartyLibraries", svc, &S::DetectThirdPartyLibraries);
  calls.Bind("library", "AnalyzePending", svc, &S::AnalyzePending);
  calls.Bind("library", "RecomputeEmbeddings", svc, &S::RecomputeEmbeddings);
  calls.Bind("library", "CancelAnalysis", svc, &S::CancelAnalysis);
  calls.Bind("library", "IsAnalyzing", svc, &S::IsAnalyzing);
  calls.Bind("library", "IsRecomputingEmbeddings", svc, &S::IsRecomputingEmbeddings);
  calls.Bind("library", "TagPending", svc, &S::TagPending);
  calls.Bind("library", "CancelTagging", svc, &S::CancelTagging);
  calls.Bind("library", "IsTagging", svc, &S::IsTagging);
  calls.Bind("library", "PrefetchDragOut", svc, &S::PrefetchDragOut);
  calls.Bind("library", "PrepareDragOut", svc, &S::PrepareDragOut);
  calls.Bind("library", "CancelDragOut", svc, &S::CancelDragOut);
  calls.Bind("library", "AISelectSamples", svc, &S::AISelectSamples);
  calls.Bind("library", "ListSamples", svc, &S::ListSamples);
  calls.Bind("library", "GetSample", svc, &S::GetSample);
  calls.Bind("library", "CountSamples", svc, &S::CountSamples);
  calls.Bind("library", "GetFacets", svc, &S::GetFacets);
  calls.Bind("library", "GetPathTree", svc, &S::GetPathTree);
  calls.Bind("library", "GetPathTreeForFolder", svc, &S::GetPathTreeForFolder);
  calls.Bind("library", "GetPathSegments", svc, &S::GetPathSegments);
  calls.Bind("library", "GetTagStats", svc, &S::GetTagStats);
  calls.Bind("library", "GetFilterStats", svc, &S::GetFilterStats);
  calls.Bind("library", "Similar", svc, &S::Similar);
  calls.Bind("library", "SimilarWeighted", svc, &S::SimilarWeighted);
  calls.Bind("library", "FindDuplicates", svc, &S::FindDuplicates);
  calls.Bind("library", "SetFavorite", svc, &S::SetFavorite);
  calls.Bind("library", "SetMemo", svc, &S::SetMemo);
  calls.Bind("library", "ListTagTree", svc, &S::ListTagTree);
  calls.Bind("library", "ListTagTreeFiltered", svc, &S::ListTagTreeFiltered);
  calls.Bind("library", "CreateTag", svc, &S::CreateTag);
  calls.Bind("library", "SetTagColor", svc, &S::SetTagColor);
  calls.Bind("library", "MoveTag", svc, &S::MoveTag);
  calls.Bind("library", "SimilarToFile", svc, &S::SimilarToFile);
  calls.Bind("library", "MatchTrack", svc, &S::MatchTrack);
  calls.Bind("library", "CountPendingAnalysis", svc, &S::CountPendingAnalysis);
  calls.Bind("library", "CountPendingEmbedding", svc, &S::CountPendingEmbedding);
  calls.Bind("library", "CountPendingAITag", svc, &S::CountPendingAITag);
  calls.Bind("library", "ListTags", svc, &S::ListTags);
  calls.Bind("library", "AddTag", svc, &S::AddTag);
  calls.Bind("library", "RemoveTag", svc, &S::RemoveTag);
  calls.Bind("library", "GetExploreData", svc, &S::GetExploreData);
  calls.Bind("library", "GetLibraryStats", svc, &S::GetLibraryStats);
}

void BindPlayer(platform::shell::CallRegistry& calls, player::Service* svc) {
  using S = player::Service;
  calls.Bind("player", "Waveform", svc, &S::Waveform);
  calls.Bind("player", "WaveformStereo", svc, &S::WaveformStereo);
  calls.Bind("player", "Spectrogram", svc, &S::Spectrogram);
  calls.Bind("player", "TrimSample", svc, &S::TrimSample);
}

void BindProviders(platform::shell::CallRegistry& calls, providers::Service* svc) {
  using S = providers::Service;
  calls.Bind("providers", "List", svc, &S::List);
  calls.Bind("providers", "SetKey", svc, &S::SetKey);
  calls.Bind("providers", "SetActive", svc, &S::SetActive);
  calls.Bind("providers", "SetModel", svc, &S::SetModel);
  calls.Bind("providers", "SetAgentModel", svc, &S::SetAgentModel);
  calls.Bind("providers", "GetYouTubeArtwork", svc, &S::GetYouTubeArtwork);
  calls.Bind("providers", "SetYouTubeKey", svc, &S::SetYouTubeKey);
  calls.Bind("providers", "GetElevenLabs", svc, &S::GetElevenLabs);
  calls.Bind("providers", "SetElevenLabsKey", svc, &S::SetElevenLabsKey);
  calls.Bind("providers", "GetClaudeAuth", svc, &S::GetClaudeAuth);
  calls.Bind("providers", "RevealClaudeConfig", svc, &S::RevealClaudeConfig);
  calls.Bind("providers", "LaunchClaudeLogin", svc, &S::LaunchClaudeLogin);
}

void BindConfig(platform::shell::CallRegistry& calls, config::Service* svc) {
  using S = config::Service;
  calls.Bind("config", "Get", svc, &S::Get);
  calls.Bind("config", "SetAnalysisWorkers", svc, &S::SetAnalysisWorkers);
  calls.Bind("config", "SetTagWorkers", svc, &S::SetTagWorkers);
  calls.Bind("config", "SetTagBatchSize", svc, &S::SetTagBatchSize);
  calls.Bind("config", "SetLibraryMode", svc, &S::SetLibraryMode);
  calls.Bind("config", "SetSpeechOutputDir", svc, &S::SetSpeechOutputDir);
  calls.Bind("config", "PickSpeechOutputDir", svc, &S::PickSpeechOutputDir);
}

// Registered under "services" rather than a name taken from the class, so callers pair "services"
// with these six method names.
void BindUpdater(platform::shell::CallRegistry& calls, services::UpdaterService* svc) {
  using S = services::UpdaterService;
  calls.Bind("services", "CheckForUpdate", svc, &S::CheckForUpdate);
  calls.Bind("services", "DownloadAndApply", svc, &S::DownloadAndApply);
  calls.Bind("services", "GetCurrentVersion", svc, &S::GetCurrentVersion);
  calls.Bind("services", "GetState", svc, &S::GetState);
  calls.Bind("services", "GetUpdateInfo", svc, &S::GetUpdateInfo);
  calls.Bind("services", "GetLastError", svc, &S::GetLastError);
}

}  // namespace mt::app
