// The component's name as hosts see it in the source of an automation error: the file name
// of the module that carries the control, without its extension.
#pragma once

#include <string>

namespace kolvane::platform {

// "kolvane" on Linux (module kolvane.so); "KOLVANE" on Windows (module KOLVANE.OCX).
std::string ComponentName();

}  // namespace kolvane::platform
