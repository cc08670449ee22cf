// The defaults of the five persistent properties, shared by construction, reset and the
// loading of a persisted state that lacks a value.
#pragma once

#include <cstdint>

namespace kolvane {

inline constexpr bool DefaultProcessSubfolders = true;
inline constexpr bool DefaultPreservePaths = true;
inline constexpr int32_t DefaultCompressionLevel = 6;
// Password and BasePath default to empty text.

inline constexpr int32_t MinCompressionLevel = 0;
inline constexpr int32_t MaxCompressionLevel = 9;
inline constexpr int32_t MaxThreads = 256;

}  // namespace kolvane
