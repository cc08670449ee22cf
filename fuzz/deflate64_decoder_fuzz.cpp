// Decodes arbitrary bytes as Deflate64, once in one call and once cut into small pieces of
// input and output: the decoder must neither crash nor stall, and both runs must give the
// same bytes and the same end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/codec/deflate64_decoder.h"

using namespace kolvane::codec;

namespace {

constexpr size_t kOutputLimit = 4u << 20;

struct Run {
  DecodeStatus status = DecodeStatus::Progress;
  std::string output;
};

// Feeds the input in pieces of 1..maxIn bytes with room for 1..maxOut bytes, the sizes drawn
// from a small generator seeded by the data, until the decoder ends, fails or gives the limit.
Run Decode(const uint8_t* data, size_t size, uint32_t maxIn, uint32_t maxOut) {
  Deflate64Decoder decoder;
  Run run;
  uint32_t state = static_cast<uint32_t>(size) * 2654435761u + 1;
  const auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % bound;
  };
  std::string room(maxOut, '\0');
  size_t offset = 0;
  int idle = 0;
  while (run.output.size() < kOutputLimit) {
    const uint32_t inSize = static_cast<uint32_t>(std::min<size_t>(size - offset, next(maxIn)));
    const uint32_t outSize = next(maxOut);
    CodecBuffers io;
    io.in = data + offset;
    io.inLeft = inSize;
    io.out = reinterpret_cast<unsigned char*>(room.data());
    io.outLeft = outSize;
    const bool ends = offset + inSize == size;
    run.status = decoder.Decode(&io, ends);
    if (io.inLeft > inSize || io.outLeft > outSize) std::abort();
    offset += inSize - io.inLeft;
    run.output.append(room.data(), outSize - io.outLeft);
    if (run.status != DecodeStatus::Progress) return run;
    // With all the input offered, a call that takes and gives nothing must not repeat.
    idle = ends && io.inLeft == inSize && io.outLeft == outSize ? idle + 1 : 0;
    if (idle > 2) std::abort();
  }
  run.output.resize(kOutputLimit);
  run.status = DecodeStatus::Progress;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Run whole = Decode(data, size, 1u << 30, kOutputLimit);
  const Run pieces = Decode(data, size, 7, 300);
  const size_t common = std::min(whole.output.size(), pieces.output.size());
  if (whole.output.compare(0, common, pieces.output, 0, common) != 0) std::abort();
  // Below the limit, both runs end the same way with the same bytes.
  if (whole.output.size() < kOutputLimit && pieces.output.size() < kOutputLimit &&
      (whole.status != pieces.status || whole.output.size() != pieces.output.size()))
    std::abort();
  return 0;
}
