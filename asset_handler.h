// The request handler the window shell is given: "/_media" goes to the
// media endpoint, every other path to the embedded interface files.
#pragma once

#include <string>

#include "embedded_files.h"
#include "media_endpoint.h"
#include "platform/shell/loopback_server.h"

namespace mt::app {

// `allowlist` may be null (every media request is refused) and must outlive
// the handler; `thumbnail_dir` empty means no thumbnails.
platform::shell::AssetHandler newAssetHandler(MediaAllowlist* allowlist, std::string thumbnail_dir,
                                              AssetFiles files, Thumbnailer thumbnails = {});

// A static file server over the embedded files: "/" is index.html, a named
// file answers with its type by extension, a path without an extension (a
// page route the user reloaded) answers with index.html, anything else 404.
void ServeAssets(const AssetFiles& files, const platform::shell::Request& req, platform::shell::Response& res);

// The content type of an interface file by its extension.
std::string AssetContentType(std::string_view path);

}  // namespace mt::app
