/*
 * Computes CRC-32 with a backend fixed at compile time: ISA-L wins if both macros are defined,
 * then libdeflate, then zlib. Joining two checksums uses zlib in every build, so its header is
 * included unconditionally.
 */
#include "archive/codec/crc32.h"

#include <zlib.h>

#if defined(KOLVANE_HAVE_ISAL)
#include <isa-l/crc.h>
#elif defined(KOLVANE_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace kolvane::codec {

uint32_t Crc32(uint32_t crc, const void* bytes, size_t length) {
  const auto* data = static_cast<const unsigned char*>(bytes);
#if defined(KOLVANE_HAVE_ISAL)
  return crc32_gzip_refl(crc, data, length);
#elif defined(KOLVANE_HAVE_LIBDEFLATE)
  return libdeflate_crc32(crc, data, length);
#else
  // zlib takes at most 4 GiB - 1 per call.
  while (length > 0) {
    // uInt may be narrower than size_t, so input goes in pieces of at most 1 GiB, each continuing
    // the previous crc: 2.5 GiB takes three calls.
    uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    length -= piece;
  }
  return crc;
#endif
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
  return static_cast<uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace kolvane::codec
