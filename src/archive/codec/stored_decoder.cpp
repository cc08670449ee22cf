#include "archive/codec/stored_decoder.h"

#include <cstring>
#include <new>

namespace kolvane::codec {

namespace {

class StoredDecoder final : public EntryDecoder {
 public:
  // The stream ends where the input does; the reader tells that end from a short entry.
  DecodeStatus Decode(CodecBuffers* io, bool inputEnds) override {
    if (io->inLeft == 0 && inputEnds) return DecodeStatus::StreamEnd;
    uint32_t count = io->inLeft < io->outLeft ? io->inLeft : io->outLeft;
    memcpy(io->out, io->in, count);
    io->in += count;
    io->inLeft -= count;
    io->out += count;
    io->outLeft -= count;
    return DecodeStatus::Progress;
  }
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeStoredDecoder(const DecoderSetup& /*setup*/) {
  return std::unique_ptr<EntryDecoder>(new (std::nothrow) StoredDecoder);
}

}  // namespace kolvane::codec
