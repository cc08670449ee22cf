#include "archive/codec/ppmd_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kolvane::codec {

namespace {
// A range decode reads at most a few bytes; a symbol takes one decode in each context from
// the longest down to order 0.
constexpr uint32_t kBytesPerDecode = 8;
}  // namespace

std::unique_ptr<EntryDecoder> MakePpmdDecoder(const DecoderSetup& setup) {
  return std::unique_ptr<EntryDecoder>(new (std::nothrow) PpmdDecoder(setup.uncompressedSize));
}

PpmdDecoder::PpmdDecoder(uint64_t uncompressedSize, uint32_t memoryLimit)
    : left_(uncompressedSize), memoryLimit_(memoryLimit) {}

PpmdDecoder::~PpmdDecoder() = default;

bool PpmdDecoder::Fill(CodecBuffers* io, uint32_t count) {
  if (bufferEnd_ - bufferStart_ >= count) return true;
  if (bufferStart_ > 0) {
    std::memmove(buffer_, buffer_ + bufferStart_, bufferEnd_ - bufferStart_);
    bufferEnd_ -= bufferStart_;
    bufferStart_ = 0;
  }
  const uint32_t take = std::min(io->inLeft, kBufferSize - bufferEnd_);
  std::memcpy(buffer_ + bufferEnd_, io->in, take);
  bufferEnd_ += take;
  io->in += take;
  io->inLeft -= take;
  return bufferEnd_ - bufferStart_ >= count;
}

DecodeStatus PpmdDecoder::Fail() {
  step_ = Step::Failed;
  return DecodeStatus::DataError;
}

DecodeStatus PpmdDecoder::Decode(CodecBuffers* io, bool inputEnds) {
  if (left_ == 0 && (step_ == Step::Header || step_ == Step::Start)) step_ = Step::Done;
  for (;;) {
    switch (step_) {
      case Step::Header: {
        if (!Fill(io, 2)) return inputEnds && io->inLeft == 0 ? Fail() : DecodeStatus::Progress;
        const uint32_t header = buffer_[bufferStart_] | buffer_[bufferStart_ + 1] << 8;
        bufferStart_ += 2;
        const unsigned order = (header & 0xF) + 1;
        const uint32_t memory = (((header >> 4) & 0xFF) + 1) << 20;
        const unsigned restoration = header >> 12;
        if (order < PpmdModel::kMinOrder || restoration > 1 || memory > memoryLimit_)
          return Fail();
        if (!model_.Allocate(memory)) {
          step_ = Step::Failed;
          return DecodeStatus::OutOfMemory;
        }
        model_.Start(order, restoration);
        symbolInput_ = (order + 2) * kBytesPerDecode;
        step_ = Step::Start;
        break;
      }
      case Step::Start: {
        if (!Fill(io, 4)) return inputEnds && io->inLeft == 0 ? Fail() : DecodeStatus::Progress;
        rc_.SetInput(buffer_ + bufferStart_, buffer_ + bufferEnd_);
        const bool started = rc_.Start();
        bufferStart_ = static_cast<uint32_t>(rc_.Next() - buffer_);
        if (!started) return Fail();
        step_ = Step::Symbols;
        break;
      }
      case Step::Symbols: {
        while (left_ > 0) {
          if (io->outLeft == 0) return DecodeStatus::Progress;
          if (!Fill(io, symbolInput_) && !(inputEnds && io->inLeft == 0))
            return DecodeStatus::Progress;
          rc_.SetInput(buffer_ + bufferStart_, buffer_ + bufferEnd_);
          const int symbol = model_.DecodeSymbol(&rc_);
          bufferStart_ = static_cast<uint32_t>(rc_.Next() - buffer_);
          // An end mark before the last byte, a value outside every symbol, or a read past
          // the input's end: the data is damaged or cut short.
          if (symbol < 0 || rc_.Overrun() || !rc_.Consistent()) return Fail();
          *io->out++ = static_cast<uint8_t>(symbol);
          --io->outLeft;
          --left_;
        }
        step_ = Step::EndMark;
        break;
      }
      case Step::EndMark: {
        // The last symbol leaves nothing unread of a stream without an end mark. Input that
        // remains must be the end mark, whole: a read past the input's end means the stream
        // was cut short.
        if (!Fill(io, symbolInput_) && !(inputEnds && io->inLeft == 0))
          return DecodeStatus::Progress;
        if (bufferEnd_ > bufferStart_) {
          rc_.SetInput(buffer_ + bufferStart_, buffer_ + bufferEnd_);
          model_.DecodeSymbol(&rc_);
          bufferStart_ = static_cast<uint32_t>(rc_.Next() - buffer_);
          if (rc_.Overrun()) return Fail();
        }
        step_ = Step::Done;
        break;
      }
      case Step::Done:
        return DecodeStatus::StreamEnd;
      case Step::Failed:
        return DecodeStatus::DataError;
    }
  }
}

}  // namespace kolvane::codec
