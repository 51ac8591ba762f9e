/*
 * Reports the first way a folder fails to be a private per-user temporary folder: wrong parent,
 * wrong name, missing, not a real folder, another owner, or a mode other than 0700.
 */
#include "testing/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/textfmt.h"

namespace mt::testing {

std::string PrivateFolderFault(const std::string& folder, const std::string& parent, const std::string& prefix) {
  if (paths::Dir(folder) != parent) return Sprintf("%s: not in %s", folder, parent);
  const std::string base = paths::Base(folder);
  if (base.rfind(prefix + "-", 0) != 0 || base.size() <= prefix.size() + 1) {
    return Sprintf("%s: not named %s-XXXXXX", folder, prefix);
  }
  struct stat st{};
  // lstat does not follow links, so a symlink in the folder's place is reported as not a folder.
  if (::lstat(folder.c_str(), &st) != 0) return Sprintf("%s: missing", folder);
  if (!S_ISDIR(st.st_mode)) return Sprintf("%s: not a folder", folder);
  if (st.st_uid != ::geteuid()) return Sprintf("%s: not owned by this user", folder);
  if ((st.st_mode & 0777) != 0700) return Sprintf("%s: mode %o", folder, int(st.st_mode & 0777));
  return "";
}

}  // namespace mt::testing
