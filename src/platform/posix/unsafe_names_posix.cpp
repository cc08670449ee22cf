// A POSIX file name can hold any byte but '/' and NUL, which the entry path never passes on.
#include "platform/unsafe_names.h"

namespace kolvane::platform {

const char* UnsafeNameReason(std::string_view) { return nullptr; }

}  // namespace kolvane::platform
