// The status numbers that the control's methods return to hosts (0 success, negative a
// failure), mapped from the engine's results here alone. A host has always been given the
// result's own number, and the documented numbers stay those.
#pragma once

#include <cstdint>

#include "archive/archive_types.h"

namespace kolvane {

inline constexpr int32_t StatusSuccess = 0;

constexpr int32_t StatusNumber(ArchiveResult result) { return ResultNumber(result); }
// The engine's result that a status number reports, for a host that explains it by its cause.
constexpr ArchiveResult ResultOfStatus(int32_t status) { return ResultOfNumber(status); }

}  // namespace kolvane
