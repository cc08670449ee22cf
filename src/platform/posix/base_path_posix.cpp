// On Linux a base folder is an absolute path beginning with '/'.
#include "platform/base_path.h"

#include "platform/file_system.h"

namespace kolvane::platform {

bool BeginsWithDrive(std::string_view) { return false; }

std::string NormaliseBasePath(std::string_view value) {
  return NormaliseRootedBasePath(value, CurrentFolder());
}

}  // namespace kolvane::platform
