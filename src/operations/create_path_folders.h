// Creates every folder along a path.
#pragma once

#include <string>

namespace kolvane {

// Makes the root followed by the rest up to each of its slashes, then the whole path;
// failures are ignored, so folders that exist already are passed over. A rest that begins
// with a slash (a doubled separator after the root) gets only the final folder.
void CreatePathFolders(const std::string& path);

}  // namespace kolvane
