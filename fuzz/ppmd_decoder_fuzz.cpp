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

using namespace kolvane::codec;

namespace {

struct Run {
  DecodeStatus status = DecodeStatus::Progress;
  std::string output;
};

Run Decode(const uint8_t* data, size_t size, uint64_t entrySize, uint32_t maxIn,
           uint32_t maxOut) {
  PpmdDecoder decoder(entrySize);
  Run run;
  uint32_t state = static_cast<uint32_t>(size) * 2654435761u + 1;
  const auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % bound;
  };
  std::string room(maxOut, '\0');
  size_t offset = 0;
  int idle = 0;
  for (;;) {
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
    if (run.output.size() > entrySize) std::abort();  // never more than the entry's size
    if (run.status != DecodeStatus::Progress) return run;
    idle = ends && io.inLeft == inSize && io.outLeft == outSize ? idle + 1 : 0;
    if (idle > 2) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint64_t entrySize = (uint64_t{data[0]} | uint64_t{data[1]} << 8) * 16;
  std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  stream[0] = static_cast<char>(stream[0] & 0x3F);  // memory: 1..4 MiB
  stream[1] = static_cast<char>(stream[1] & 0xF0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  const Run whole = Decode(bytes, stream.size(), entrySize, 1u << 30, 1u << 20);
  const Run pieces = Decode(bytes, stream.size(), entrySize, 7, 300);
  if (whole.status != pieces.status || whole.output != pieces.output) std::abort();
  return 0;
}
