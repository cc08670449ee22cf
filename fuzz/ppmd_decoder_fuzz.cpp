// Decodes arbitrary bytes as a PPMd entry, once in one call and once cut into small pieces
// of input and output: the decoder must neither crash nor stall, and both runs must give the
// same bytes and the same end. The first two bytes give the entry's size (in units of 16
// bytes); the model's memory is kept to 1..4 MiB, so that it fills and restarts or cuts
// itself down often.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/codec/ppmd_decoder.h"
#include "piecewise_decode.h"

using namespace kolvane::codec;

namespace {

fuzz::DecodeRun Decode(const uint8_t* data, size_t size, uint64_t entrySize, uint32_t maxIn,
                       uint32_t maxOut) {
  PpmdDecoder decoder(entrySize);
  // One byte past the entry's size is enough to see the decoder give more than the entry.
  fuzz::DecodeRun run = fuzz::DecodePiecewise(decoder, data, size, maxIn, maxOut, entrySize + 1);
  if (run.output.size() > entrySize) std::abort();  // never more than the entry's size
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint64_t entrySize = (uint64_t{data[0]} | uint64_t{data[1]} << 8) * 16;
  std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  stream[0] = static_cast<char>(stream[0] & 0x3F);  // memory: 1..4 MiB
  stream[1] = static_cast<char>(stream[1] & 0xF0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  const fuzz::DecodeRun whole = Decode(bytes, stream.size(), entrySize, 1u << 30, 1u << 20);
  const fuzz::DecodeRun pieces = Decode(bytes, stream.size(), entrySize, 7, 300);
  if (whole.status != pieces.status || whole.output != pieces.output) std::abort();
  return 0;
}
