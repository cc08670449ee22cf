// Entry paths that this system cannot create as the names they are: on Windows a device name
// (CON, aux.txt), a character that names cannot hold (q?.txt), a trailing dot or space
// (which Windows drops) and a stream (name:stream) would write somewhere else or fail.
#pragma once

#include <string_view>

namespace kolvane::platform {

// Why the relative path (components separated by '/') cannot be extracted as it is, or
// nullptr when every component is a name this system makes as written.
const char* UnsafeNameReason(std::string_view relative);

}  // namespace kolvane::platform
