// On Windows a base folder is a drive path or a UNC path ending with a backslash.
#include "platform/base_path.h"

namespace kolvane::platform {

std::string NormaliseBasePath(std::string_view value) { return NormaliseDriveBasePath(value); }

}  // namespace kolvane::platform
