#pragma once

namespace mt::services {

// The program version, fixed when the program is built.
inline constexpr const char* Version = MT_VERSION_TEXT;

}  // namespace mt::services
