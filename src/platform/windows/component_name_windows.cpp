// The module is KOLVANE.OCX; the name is fixed, so that a program that links the control in
// reports the same source.
#include "platform/component_name.h"

namespace kolvane::platform {

std::string ComponentName() { return "KOLVANE"; }

}  // namespace kolvane::platform
