/*
 * Turns a file path into Features: it decodes the file, resamples it to kAnalysisRate, then runs
 * the spectral, key, tempo and time-domain passes concurrently under the analysis gate and merges
 * their results. Analyze, AnalyzeTrack and Embedding all go through DecodeForAnalysis and then
 * analyzeMono. AnalyzeTrack adds structure detection on the same resampled signal, and Embedding
 * skips the loop test.
 */
#include "services/analysis/features.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "services/analysis/analysis_gate.h"
#include "services/analysis/embedding.h"
#include "services/analysis/key.h"
#include "services/analysis/resample.h"
#include "services/analysis/spectral_pass.h"
#include "services/analysis/tempo.h"
#include "services/analysis/time_domain.h"

namespace mt::analysis {

namespace {

Result<std::vector<double>> DecodeForAnalysis(const std::string& path, Decoded& decoded) {
  auto d = Decode(path);
  if (!d) return Fail(d.error());
  decoded = std::move(*d);
  // The samples are moved rather than copied when no rate change is needed; afterwards `decoded`
  // keeps only its metadata.
  std::vector<double> signal = decoded.SampleRate == kAnalysisRate || decoded.Samples.empty()
                                   ? std::move(decoded.Samples)
                                   : resampleLinear(decoded.Samples, decoded.SampleRate, kAnalysisRate);
  // The original samples are not needed past this point.
  decoded.Samples = std::vector<double>();
  return signal;
}

}  // namespace

bool decodeWasCapped(const Decoded& d) {
  // A rate of zero or below, or a total duration no longer than the decoded one, means nothing was
  // cut.
  if (d.SampleRate <= 0 || !(d.TotalDuration > d.Duration)) return false;
  // Duration is frames / rate, so the frame count comes back from it even
  // after the samples were dropped.
  const int64_t frames = std::llround(d.Duration * double(d.SampleRate));
  // The cap is divided across the channels, so stereo reaches it at half as many frames; a file
  // only slightly longer than the decoded part, but below the cap, counts as not capped.
  return frames >= kSampleCap / std::max(d.Channels, 1);
}

Features analyzeMono(const Decoded& decoded, const std::vector<double>& signal, bool loop_test) {
  const bool capped = decodeWasCapped(decoded);
  SpectralPassResult spectral;
  KeyResult key;
  BPMResult tempo;
  double level = 0, zcr = 0, attack = 0;
  bool loop = false;
  {
    // Each pass writes only its own locals, so the threads share no mutable state and need no
    // lock.
    std::jthread spectral_task([&] { runGated([&] { spectral = spectralPass(signal, kAnalysisRate); }); });
    std::jthread key_task([&] {
      runGated([&] {
        KeyChroma kc = keyChromaFull(signal, kAnalysisRate);
        key = detectKeyWithBass(kc.chroma, kc.bass);
      });
    });
    std::jthread tempo_task([&] { runGated([&] { tempo = DetectBPM(signal, kAnalysisRate, !capped); }); });
    std::jthread time_task([&] {
      runGated([&] {
        level = rms(signal);
        zcr = zeroCrossingRate(signal);
        attack = attackTime(signal, kAnalysisRate);
        if (loop_test) loop = loopHeuristic(signal, kAnalysisRate, decoded.Duration);
      });
    });
  }  // all four joined here

  // Runs only after the block above has joined all four threads; the lambdas capture these locals
  // by reference, so reading them earlier would race.
  Features f;
  f.Duration = decoded.Duration;
  f.SampleRate = decoded.SampleRate;
  f.Channels = decoded.Channels;
  f.BitDepth = decoded.BitDepth;
  f.Format = decoded.Format;
  f.TotalDuration = decoded.TotalDuration;
  f.Bitrate = decoded.Bitrate;
  f.Key = key.Key;
  f.Scale = key.Scale;
  f.KeyConf = key.Confidence;
  f.BPM = tempo.BPM;
  f.BPMConf = tempo.Confidence;
  f.Brightness = spectral.brightness;
  f.RMS = level;
  f.ZCR = zcr;
  f.Attack = attack;
  f.IsLoop = loop;
  // Must come after BPM, Attack, RMS, ZCR and KeyConf are set, because the assembly reads them
  // from f.
  f.Embedding = assembleEmbeddingV2(f, spectral.accum, spectral.chroma);
  return f;
}

Result<Features> Analyze(const std::string& path) {
  Decoded decoded;
  auto signal = DecodeForAnalysis(path, decoded);
  if (!signal) return Fail(signal.error());
  return analyzeMono(decoded, *signal);
}

Result<TrackAnalysis> AnalyzeTrack(const std::string& path) {
  Decoded decoded;
  auto signal = DecodeForAnalysis(path, decoded);
  if (!signal) return Fail(signal.error());
  TrackAnalysis t;
  t.features = analyzeMono(decoded, *signal);
  // Structure detection runs after the passes, on the resampled signal, with the decoded and
  // possibly capped duration.
  Structure s = DetectStructure(*signal, kAnalysisRate, t.features.Duration);
  t.Cues = std::move(s.Cues);
  t.PreviewOffset = s.PreviewOffset;
  return t;
}

Result<std::vector<float>> Embedding(const std::string& path) {
  Decoded decoded;
  auto signal = DecodeForAnalysis(path, decoded);
  if (!signal) return Fail(signal.error());
  // The loop test is skipped because only the vector is returned.
  return analyzeMono(decoded, *signal, false).Embedding;
}

}  // namespace mt::analysis
