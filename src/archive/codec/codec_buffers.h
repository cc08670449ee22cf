// The input and output windows of one call into a deflate or inflate stream, advanced by
// the call as it consumes and produces bytes.
#pragma once

#include <cstdint>

namespace kolvane::codec {

struct CodecBuffers {
  const unsigned char* in = nullptr;
  uint32_t inLeft = 0;
  unsigned char* out = nullptr;
  uint32_t outLeft = 0;
};

// Names of the implementations this build uses, for reports and test output.
const char* DeflateImplementation();
const char* InflateImplementation();
const char* Crc32Implementation();

}  // namespace kolvane::codec
