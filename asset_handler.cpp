/*
 * Builds the shell's request handler. Paths at or under "/_media" go to ServeMedia with one shared
 * set of media options, and all others go to ServeAssets. ServeAssets strips leading slashes,
 * looks the name up in the embedded files and falls back to index.html for paths without an
 * extension. Content types come from a fixed extension table, with a binary default.
 */
#include "asset_handler.h"

#include <array>
#include <memory>

#include "base/paths.h"
#include "base/strings.h"
#include "platform/shell/serve_content.h"

namespace mt::app {
namespace {

// Keys are lowercase and keep their dot, matching the lowercased result of paths::Ext. The lookup
// is a linear scan in table order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kAssetTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    // Module scripts are refused by the web view under any other type.
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
    {".wav", "audio/wav"},
}};

// Only "/_media" itself or paths under "/_media/" count, so "/_mediax" is served as an asset.
bool IsMediaPath(std::string_view path) { return path == "/_media" || strings::HasPrefix(path, "/_media/"); }

}  // namespace

std::string AssetContentType(std::string_view path) {
  // For example, "/app.JS" gives ".js" and so the JavaScript type. A name with no listed extension
  // gets application/octet-stream.
  const std::string ext = strings::ToLowerASCII(paths::Ext(path));
  for (const auto& [e, type] : kAssetTypes) {
    if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

void ServeAssets(const AssetFiles& files, const platform::shell::Request& req, platform::shell::Response& res) {
  std::string_view path = req.path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string name = path.empty() ? "index.html" : std::string(path);
  auto it = files.find(name);
  // "/library/42" has no extension, so it gets index.html. "/missing.png" has one and answers 404.
  if (it == files.end() && paths::Ext(name).empty()) it = files.find("index.html");
  if (it == files.end()) {
    res.SetText(404, "not found");
    return;
  }
  platform::shell::Content content;
  // The type is taken from the key actually found, so the index.html fallback is always served as
  // HTML.
  content.content_type = AssetContentType(it->first);
  content.size = static_cast<int64_t>(it->second.size());
  content.bytes = it->second;
  // nosniff holds the browser to the declared type, and no-cache makes it revalidate each file
  // before reuse.
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetHeader("Cache-Control", "no-cache");
  platform::shell::ServeContent(req, res, content);
}

platform::shell::AssetHandler newAssetHandler(MediaAllowlist* allowlist, std::string thumbnail_dir,
                                              AssetFiles files, Thumbnailer thumbnails) {
  auto media = std::make_shared<MediaOptions>();
  media->allowlist = allowlist;
  media->thumbnail_dir = std::move(thumbnail_dir);
  media->thumbnails = std::move(thumbnails);
  // Both are held by shared_ptr so every copy of the returned handler shares one set of files and
  // options.
  auto assets = std::make_shared<AssetFiles>(std::move(files));
  return [media, assets](const platform::shell::Request& req, platform::shell::Response& res) {
    if (IsMediaPath(req.path)) {
      ServeMedia(*media, req, res);
    } else {
      ServeAssets(*assets, req, res);
    }
  };
}

}  // namespace mt::app
