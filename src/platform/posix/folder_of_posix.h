// The folder part of a POSIX path, for the files that work beside a given file.
#pragma once

#include <string>

namespace kolvane::platform {

// "." when `path` has no folder, "/" for a file in the root.
std::string FolderOf(const std::string& path);

}  // namespace kolvane::platform
