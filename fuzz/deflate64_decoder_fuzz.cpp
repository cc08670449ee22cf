// Decodes arbitrary bytes as Deflate64, once in one call and once cut into small pieces of
// input and output: the decoder must neither crash nor stall, and both runs must give the
// same bytes and the same end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/codec/deflate64_decoder.h"
#include "piecewise_decode.h"

using namespace kolvane::codec;

namespace {

constexpr size_t kOutputLimit = 4u << 20;

fuzz::DecodeRun Decode(const uint8_t* data, size_t size, uint32_t maxIn, uint32_t maxOut) {
  Deflate64Decoder decoder;
  return fuzz::DecodePiecewise(decoder, data, size, maxIn, maxOut, kOutputLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::DecodeRun whole = Decode(data, size, 1u << 30, kOutputLimit);
  const fuzz::DecodeRun pieces = Decode(data, size, 7, 300);
  const size_t common = std::min(whole.output.size(), pieces.output.size());
  if (whole.output.compare(0, common, pieces.output, 0, common) != 0) std::abort();
  // Below the limit, both runs end the same way with the same bytes.
  if (!whole.cutAtLimit && !pieces.cutAtLimit &&
      (whole.status != pieces.status || whole.output.size() != pieces.output.size()))
    std::abort();
  return 0;
}
