// JSON forms of the player's records.
#include "services/player/records.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/textfmt.h"

namespace mt::player {

namespace {

// Reads the object's fields through `read`, turning a value of the wrong
// type into an error.
template <class F>
Result<void> ReadObject(const nlohmann::json& j, F&& read) {
  // An array, null or any other non-object fails before any field is read, leaving the target
  // untouched.
  if (!j.is_object()) return Fail(Sprintf("want an object, got %s", j.type_name()));
  // j.value returns the default for a missing key but throws when the key holds the wrong type,
  // for example "width":"wide"; fields assigned before the throw stay set.
  try {
    read();
  } catch (const nlohmann::json::exception& e) {
    // Carries nlohmann's own exception text.
    return Fail(Sprintf("bad field: %s", e.what()));
  }
  return {};
}

}  // namespace

void WriteValue(json::Writer& w, const WaveformData& d) {
  w.BeginObject();
  // Keys are camelCase for the JSON side.
  w.Field("sampleRate", d.SampleRate);
  w.Field("frames", d.Frames);
  w.Field("duration", d.Duration);
  w.Field("buckets", d.Buckets);
  w.Field("channels", d.Channels);
  w.Field("min", d.Min);
  w.Field("max", d.Max);
  // The per-channel arrays are left out when empty, so a record without them carries only min and
  // max.
  w.OmitEmptyField("minL", d.MinL);
  w.OmitEmptyField("maxL", d.MaxL);
  w.OmitEmptyField("minR", d.MinR);
  w.OmitEmptyField("maxR", d.MaxR);
  w.Field("cached", d.Cached);
  w.EndObject();
}

void WriteValue(json::Writer& w, const SpectrogramData& d) {
  w.BeginObject();
  // Every field is written, so FromJSON below reads this output back completely.
  w.Field("imagePath", d.ImagePath);
  w.Field("width", d.Width);
  w.Field("height", d.Height);
  w.Field("sampleRate", d.SampleRate);
  w.Field("channels", d.Channels);
  w.Field("duration", d.Duration);
  w.Field("maxFreq", d.MaxFreq);
  w.Field("minDb", d.MinDb);
  w.Field("cutoffHz", d.CutoffHz);
  w.Field("sharp", d.Sharp);
  w.Field("dropDb", d.DropDb);
  w.Field("quality", d.Quality);
  w.Field("detail", d.Detail);
  w.Field("suspicious", d.Suspicious);
  w.Field("cached", d.Cached);
  w.EndObject();
}

Result<void> FromJSON(const nlohmann::json& j, SpectrogramData& d) {
  // A missing key gives zero, an empty string or false; the keys match those WriteValue writes.
  return ReadObject(j, [&] {
    d.ImagePath = j.value("imagePath", std::string());
    d.Width = j.value("width", 0);
    d.Height = j.value("height", 0);
    d.SampleRate = j.value("sampleRate", 0);
    d.Channels = j.value("channels", 0);
    d.Duration = j.value("duration", 0.0);
    d.MaxFreq = j.value("maxFreq", 0.0);
    d.MinDb = j.value("minDb", 0.0);
    d.CutoffHz = j.value("cutoffHz", 0.0);
    d.Sharp = j.value("sharp", false);
    d.DropDb = j.value("dropDb", 0.0);
    d.Quality = j.value("quality", std::string());
    d.Detail = j.value("detail", std::string());
    d.Suspicious = j.value("suspicious", false);
    d.Cached = j.value("cached", false);
  });
}

Result<void> FromJSON(const nlohmann::json& j, TrimOptions& o) {
  return ReadObject(j, [&] {
    // An absent endSec becomes 0.0, and an absent inPlace becomes false.
    o.Path = j.value("path", std::string());
    o.StartSec = j.value("startSec", 0.0);
    o.EndSec = j.value("endSec", 0.0);
    o.InPlace = j.value("inPlace", false);
  });
}

void WriteValue(json::Writer& w, const TrimOptions& o) {
  w.BeginObject();
  // Uses the same keys FromJSON reads, so the two round-trip.
  w.Field("path", o.Path);
  w.Field("startSec", o.StartSec);
  w.Field("endSec", o.EndSec);
  w.Field("inPlace", o.InPlace);
  w.EndObject();
}

void WriteValue(json::Writer& w, const TrimResult& r) {
  w.BeginObject();
  w.Field("path", r.Path);
  w.Field("duration", r.Duration);
  w.Field("sampleRate", r.SampleRate);
  w.Field("channels", r.Channels);
  w.Field("bitDepth", r.BitDepth);
  // The key is "sampleId", with a lower-case d, unlike the field name.
  w.Field("sampleId", r.SampleID);
  w.Field("inPlace", r.InPlace);
  w.EndObject();
}

Result<void> FromJSON(const nlohmann::json& j, ExportOptions& o) {
  return ReadObject(j, [&] {
    // Absent values become 0; ExportSamples then writes 16 bits, and a rate of 0 keeps each
    // source's own rate.
    o.SampleRate = j.value("sampleRate", 0);
    o.BitDepth = j.value("bitDepth", 0);
    o.OutDir = j.value("outDir", std::string());
  });
}

void WriteValue(json::Writer& w, const ExportOptions& o) {
  w.BeginObject();
  // The same keys that FromJSON reads.
  w.Field("sampleRate", o.SampleRate);
  w.Field("bitDepth", o.BitDepth);
  w.Field("outDir", o.OutDir);
  w.EndObject();
}

void WriteValue(json::Writer& w, const ExportResult& r) {
  w.BeginObject();
  // Lists keep ExportSamples' order, which follows the input order.
  w.Field("written", r.Written);
  w.Field("failed", r.Failed);
  w.EndObject();
}

}  // namespace mt::player
