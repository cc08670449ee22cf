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

// CompressionMethod (not persisted): deflate by default, so that every host sees what it saw;
// the others where the build has their library.
inline constexpr int32_t DefaultCompressionMethod = 8;
inline constexpr uint32_t WritableMethods[] = {0, 8, 12, 14, 93, 95};
// EncryptionMethod (not persisted): the traditional cipher by default, so that every host
// sees what it saw; 1-3 are the AES key strengths of the format's extra block.
inline constexpr int32_t EncryptionTraditional = 0;
inline constexpr int32_t EncryptionAes256 = 3;

}  // namespace kolvane
