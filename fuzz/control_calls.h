// Calls into the control as the control fuzz targets make them: an automation error that a
// member raises is an outcome to compare, not a failure of the target.
#pragma once

#include <cstdint>
#include <string>

#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::fuzzing {

// The status of a member, or -1 when it raised an automation error.
template <typename Call>
int32_t StatusOf(Call call) {
  try {
    return call();
  } catch (const AutomationError&) {
    return -1;
  }
}

// true when the control opened the archive at `path` for reading.
inline bool Opens(CKolvaneCtrl& control, const std::string& path) {
  try {
    control.OpenZip(platform::AnsiToText(path));
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

}  // namespace kolvane::fuzzing
