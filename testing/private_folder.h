// The check behind the tests of private temporary folders: what a folder
// made for one user in a shared place must look like.
#pragma once

#include <string>

namespace mt::testing {

// What is wrong with `folder` as a fresh "<parent>/<prefix>-XXXXXX" folder
// of this user, mode 0700 and no link; empty when nothing is.
std::string PrivateFolderFault(const std::string& folder, const std::string& parent, const std::string& prefix);

}  // namespace mt::testing
