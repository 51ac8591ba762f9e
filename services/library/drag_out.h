// Drag-out of library files into other programs. The page cannot start a
// native file drag, so on pointer down it asks the library to prefetch the
// drag (paths and drag image), on the first move to prepare it (which arms
// the window shell's native drag of those files), and on pointer up or
// leave to cancel it. The Service methods are in service.h; this header
// holds the hook types, the messages and the drag image's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/analysis/spectrogram_image.h"

namespace mt::library {

// Arms the native drag of `paths` (absolute paths of existing files, in the
// order of the dragged ids) for the gesture in progress, with the PNG at
// `image_path` as its picture ("" for none). Callable from any thread.
using DragArmer = std::function<void(const std::vector<std::string>& paths, const std::string& image_path)>;
// Cancels a drag armed that way. Callable from any thread.
using DragDisarmer = std::function<void()>;

inline constexpr std::string_view kNoDragFiles = "no files selected for drag-out";
inline constexpr std::string_view kDragFilesMissing = "selected files are missing on disk";

inline constexpr int kDragImageWidth = 160;
inline constexpr int kDragImageHeight = 96;

// The drag image's file name for a file of that path, size and modification
// time (ns since the epoch): the SHA-1 of "PATH|SIZE|MTIME" and ".png", so a
// changed file gets a new image.
std::string DragImageName(const std::string& path, int64_t size, int64_t mtime_ns);

// The waveform picture of an envelope (min and max per bucket, -1..1): a
// dark translucent background with one light-blue vertical stroke per
// column from min to max. Empty `max` gives the background alone; a `min`
// shorter than `max` counts as 0 for the missing buckets.
analysis::RGBAImage RenderWaveformPNG(const std::vector<float>& min, const std::vector<float>& max);

}  // namespace mt::library
