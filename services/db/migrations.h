// The library schema: the ordered list of migration scripts. A database's
// user_version is the number of scripts applied to it; the scripts are part
// of the stored format and are never edited once released.
#pragma once

#include <span>
#include <string_view>

namespace mt::db {

// Script i (counted from 1) is Migrations()[i - 1].
std::span<const std::string_view> Migrations();

// The current schema level: the number of scripts.
inline constexpr int kSchemaVersion = 23;

}  // namespace mt::db
