// The shared module on Linux is kolvane.so. The name is fixed rather than looked up at run
// time, so that a host that links the control statically reports the same source.
#include "platform/component_name.h"

namespace kolvane::platform {

std::string ComponentName() { return "kolvane"; }

}  // namespace kolvane::platform
