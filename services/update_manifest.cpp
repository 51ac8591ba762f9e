#include "services/update_manifest.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::services {
namespace {

using Json = nlohmann::json;

// Decode failures name the key, as the manifest's author needs to know.
Error WrongType(std::string_view key, std::string_view want, const Json& got) {
  return Error(Sprintf("decode update manifest: %s is %s, not %s", key, got.type_name(), want));
}

Result<void> TakeText(const Json& obj, std::string_view key, std::string_view path, std::string& into) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return Fail(WrongType(path, "a string", *it));
  into = it->get<std::string>();
  return {};
}

Result<void> TakeInt(const Json& obj, std::string_view key, std::string_view path, int64_t& into) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) {
    return Fail(WrongType(path, "a 64-bit integer", *it));
  }
  if (!it->is_number_integer()) return Fail(WrongType(path, "an integer", *it));
  into = it->get<int64_t>();
  return {};
}

// The three version numbers of a text.
std::array<int64_t, 3> VersionTriple(std::string_view v) {
  if (v.starts_with("v")) v.remove_prefix(1);
  if (auto dash = v.find('-'); dash != std::string_view::npos) v = v.substr(0, dash);
  std::array<int64_t, 3> out{0, 0, 0};
  std::vector<std::string> pieces = strings::Split(v, ".");
  for (size_t i = 0; i < 3 && i < pieces.size(); ++i) {
    std::string_view p = pieces[i];
    if (p.starts_with("+")) p.remove_prefix(1);
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
    if (ec == std::errc() && ptr == p.data() + p.size() && !p.empty()) out[i] = n;
  }
  return out;
}

}  // namespace

Result<UpdateManifest> DecodeUpdateManifest(std::string_view text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(Sprintf("decode update manifest: %s", e.what()));
  }
  if (!doc.is_object()) return Fail(WrongType("the manifest", "an object", doc));
  UpdateManifest m;
  if (auto r = TakeText(doc, "version", "version", m.version); !r) return Fail(r.error());
  if (auto r = TakeText(doc, "release_date", "release_date", m.release_date); !r) return Fail(r.error());
  if (auto r = TakeText(doc, "release_notes", "release_notes", m.release_notes); !r) return Fail(r.error());
  auto platforms = doc.find("platforms");
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return Fail(WrongType("platforms", "an object", *platforms));
    for (const auto& [key, entry] : platforms->items()) {
      std::string path = "platforms." + key;
      if (entry.is_null()) continue;
      if (!entry.is_object()) return Fail(WrongType(path, "an object", entry));
      PlatformManifest p;
      if (auto r = TakeText(entry, "url", path + ".url", p.url); !r) return Fail(r.error());
      if (auto r = TakeInt(entry, "size", path + ".size", p.size); !r) return Fail(r.error());
      if (auto r = TakeText(entry, "checksum", path + ".checksum", p.checksum); !r) return Fail(r.error());
      if (auto r = TakeText(entry, "minimum_os", path + ".minimum_os", p.minimum_os); !r) return Fail(r.error());
      m.platforms[key] = std::move(p);
    }
  }
  return m;
}

void WriteValue(json::Writer& w, const UpdateInfo& u) {
  w.BeginObject();
  w.Field("version", u.version);
  w.Field("releaseDate", u.releaseDate);
  w.Field("releaseNotes", u.releaseNotes);
  w.Field("size", u.size);
  w.Field("downloadURL", u.downloadURL);
  w.Field("checksum", u.checksum);
  w.EndObject();
}

void WriteValue(json::Writer& w, const DownloadProgress& p) {
  w.BeginObject();
  w.Field("downloaded", p.downloaded);
  w.Field("total", p.total);
  w.Field("percentage", p.percentage);
  w.Field("bytesPerSecond", p.bytesPerSecond);
  w.EndObject();
}

bool isNewerVer(std::string_view current, std::string_view offered) {
  return VersionTriple(offered) > VersionTriple(current);
}

std::string SanitizeVersionForFileName(std::string_view version) {
  std::string out;
  for (char c : version) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
              c == '-';
    if (ok) out += c;
  }
  return out;
}

}  // namespace mt::services
