// Path texts (POSIX, "/" only) and the user's folders.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::paths {

// Lexical cleaning: repeated "/" folded, "." removed, ".." removes the
// element before it (and is dropped at the root), no trailing "/"; an empty
// path becomes ".".
std::string Clean(std::string_view path);
// Joins the non-empty elements with "/" and cleans the result; all empty
// gives "".
std::string Join(std::initializer_list<std::string_view> parts);
template <class... P>
std::string Join(const P&... parts) {
  return Join({std::string_view(parts)...});
}
// Everything before the last element, cleaned ("/a/b" -> "/a", "b" -> ".").
std::string Dir(std::string_view path);
// The last element without trailing "/" ("/a/b/" -> "b", "" -> ".").
std::string Base(std::string_view path);
// The ending from the last "." of the last element, the dot included.
std::string Ext(std::string_view path);
// Ext, lower-cased (file formats are chosen by it).
std::string LowerExt(std::string_view path);
bool IsAbs(std::string_view path);
// The absolute, cleaned form of `path` against the working folder.
Result<std::string> Abs(std::string_view path);
// True when `path` is `root` or lies inside it (both cleaned first).
bool IsWithin(std::string_view root, std::string_view path);

// "~" and "~/..." become the home folder; anything else is returned as is.
std::string ExpandHome(std::string_view path);
// A path the user typed: trimmed, "~" expanded, cleaned; empty stays empty.
std::string CleanUserPath(std::string_view typed);

// $HOME; an error when it is not set.
Result<std::string> HomeDir();
// $XDG_CONFIG_HOME (must be absolute), else $HOME/.config.
Result<std::string> UserConfigDir();
// $TMPDIR, else "/tmp".
std::string TempDir();
// The XDG user folders from ~/.config/user-dirs.dirs, falling back to
// ~/Music and ~/Desktop; an empty text when the home folder is unknown.
std::string MusicDir();
std::string DesktopDir();
// The value of `key` ("XDG_MUSIC_DIR") in a user-dirs.dirs text, with
// "$HOME" expanded against `home`; empty when absent.
std::string ParseUserDirs(std::string_view text, std::string_view key, std::string_view home);

}  // namespace mt::paths
