// On Windows a base folder is a drive path or a UNC path ending with a backslash.
#include "platform/base_path.h"

#include "platform/file_system.h"

namespace kolvane::platform {

bool BeginsWithDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

std::string NormaliseBasePath(std::string_view value) {
  return NormaliseDriveBasePath(value, CurrentFolder());
}

}  // namespace kolvane::platform
