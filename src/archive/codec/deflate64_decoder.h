// Decodes Deflate64 data as a stream: deflate with a 64 KiB window, where length code 285
// takes 16 extra bits (lengths 3 to 65538) and distance codes 30 and 31 reach back up to
// 65536 bytes. zlib does not read it, so the whole decoder is here; it keeps only the window
// and the current block's code tables, whatever the size of the entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "archive/codec/entry_decoder.h"
#include "archive/codec/method_registry.h"

namespace kolvane::codec {

class Deflate64Decoder final : public EntryDecoder {
 public:
  Deflate64Decoder();
  ~Deflate64Decoder() override;
  Deflate64Decoder(const Deflate64Decoder&) = delete;
  Deflate64Decoder& operator=(const Deflate64Decoder&) = delete;

  // Fails with OutOfMemory only where the window could not be had.
  DecodeStatus Decode(CodecBuffers* io, bool inputEnds) override;

  struct Huffman;

 private:
  enum class Step {
    BlockHeader,
    StoredLengths,
    StoredCopy,
    TableCounts,
    CodeLengthCodes,
    CodeLengths,
    Symbol,
    LengthExtra,
    Distance,
    DistanceExtra,
    Copy,
    Done,
    Failed,
  };

  // Moves input bytes into the bit buffer until it holds `count` bits or the input is empty.
  bool Need(CodecBuffers* io, unsigned count);
  uint32_t Take(unsigned count);
  // The next symbol of `code`: >= 0; -1 while more input may complete it; -2 on damage.
  int DecodeSymbol(CodecBuffers* io, const Huffman& code, bool inputEnds);
  bool BuildDynamicTables();
  void Put(CodecBuffers* io, unsigned char byte);

  std::unique_ptr<unsigned char[]> window_;
  uint32_t windowPos_ = 0;
  uint64_t produced_ = 0;  // bytes given out, to refuse a distance reaching before the start

  uint64_t bits_ = 0;
  unsigned bitCount_ = 0;

  Step step_ = Step::BlockHeader;
  bool lastBlock_ = false;
  uint32_t storedLeft_ = 0;

  unsigned literalCount_ = 0, distanceCount_ = 0, lengthCodeCount_ = 0, lengthsRead_ = 0;
  std::array<uint8_t, 320> lengths_{};
  std::unique_ptr<Huffman> lengthCode_, literalCode_, distanceCode_;

  unsigned symbol_ = 0;
  uint32_t matchLength_ = 0, matchDistance_ = 0;
};

// The registry's factory for method 9; nullptr without memory.
std::unique_ptr<EntryDecoder> MakeDeflate64Decoder(const DecoderSetup& setup);

}  // namespace kolvane::codec
