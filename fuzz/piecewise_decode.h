// Runs a streaming decoder over a whole input in pieces of 1..maxIn bytes with room for
// 1..maxOut bytes, the sizes drawn from a small generator seeded by the input's size, until
// the decoder ends, fails or has given outputLimit bytes. Aborts when a call claims more than
// it was offered, or when, with all the input offered, calls that take and give nothing repeat.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/codec/codec_buffers.h"
#include "archive/codec/entry_decoder.h"

namespace fuzz {

struct DecodeRun {
  kolvane::codec::DecodeStatus status = kolvane::codec::DecodeStatus::Progress;
  std::string output;
  bool cutAtLimit = false;  // stopped at outputLimit with the decoder still going
};

template <typename Decoder>
DecodeRun DecodePiecewise(Decoder& decoder, const uint8_t* data, size_t size, uint32_t maxIn,
                          uint32_t maxOut, size_t outputLimit) {
  using kolvane::codec::CodecBuffers;
  using kolvane::codec::DecodeStatus;
  DecodeRun run;
  uint32_t state = static_cast<uint32_t>(size) * 2654435761u + 1;
  const auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % bound;
  };
  std::string room(maxOut, '\0');
  size_t offset = 0;
  int idle = 0;
  while (run.output.size() < outputLimit) {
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
    idle = ends && io.inLeft == inSize && io.outLeft == outSize ? idle + 1 : 0;
    if (idle > 2) std::abort();
  }
  run.output.resize(outputLimit);
  run.status = DecodeStatus::Progress;
  run.cutAtLimit = true;
  return run;
}

}  // namespace fuzz
