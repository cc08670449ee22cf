// Decodes a PPMd (variant I, revision 1) entry as a stream. The data starts with two bytes,
// little-endian: the model order less one (4 bits), the model's memory in MiB less one
// (8 bits, so at most 256 MiB) and the restoration method (4 bits: 0 start afresh, 1 cut
// off); the range-coded symbols follow. The stream ends after the entry's uncompressed
// size (and the end mark, where one follows); an end mark before that, or input that runs
// out, is damage.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/codec/entry_decoder.h"
#include "archive/codec/method_registry.h"
#include "archive/codec/ppmd_model.h"
#include "archive/codec/ppmd_range_decoder.h"

namespace kolvane::codec {

class PpmdDecoder final : public EntryDecoder {
 public:
  // The model's memory is the stream's own figure, up to `memoryLimit` bytes; a stream
  // that names more is refused as DataError.
  static constexpr uint32_t kMaxMemory = 256u << 20;
  explicit PpmdDecoder(uint64_t uncompressedSize, uint32_t memoryLimit = kMaxMemory);
  ~PpmdDecoder() override;
  PpmdDecoder(const PpmdDecoder&) = delete;
  PpmdDecoder& operator=(const PpmdDecoder&) = delete;

  DecodeStatus Decode(CodecBuffers* io, bool inputEnds) override;

 private:
  // Moves input into the look-ahead buffer; true when it holds `count` bytes.
  bool Fill(CodecBuffers* io, uint32_t count);
  DecodeStatus Fail();

  enum class Step { Header, Start, Symbols, EndMark, Done, Failed };
  Step step_ = Step::Header;
  uint64_t left_;
  uint32_t memoryLimit_;
  uint32_t symbolInput_ = 0;  // look-ahead that covers any one symbol

  // Decoding one symbol reads a bounded number of bytes, so the decoder takes a symbol only
  // with that many buffered (or all that is left of the input): the model never has to stop
  // in the middle of a symbol.
  static constexpr uint32_t kBufferSize = 4096;
  uint8_t buffer_[kBufferSize];
  uint32_t bufferStart_ = 0, bufferEnd_ = 0;

  PpmdModel model_;
  PpmdRangeDecoder rc_;
};

// The registry's factory for method 98; nullptr without memory.
std::unique_ptr<EntryDecoder> MakePpmdDecoder(const DecoderSetup& setup);

}  // namespace kolvane::codec
