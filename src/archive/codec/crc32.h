// CRC-32 of entry data, by the fastest implementation the build has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane::codec {

// Continues `crc` (0 to start) over `length` bytes.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t length);
// The CRC-32 of two pieces joined, from each piece's CRC-32 and the second one's length.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace kolvane::codec
