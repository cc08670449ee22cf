// Linux names the running program's file /proc/self/exe, whatever path it was started by.
#include "platform/own_program.h"

namespace kolvane::platform {

FILE* OpenOwnProgram() { return std::fopen("/proc/self/exe", "rb"); }

}  // namespace kolvane::platform
