#include "archive/codec/deflate64_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace kolvane::codec {

namespace {

constexpr uint32_t kWindowSize = 1u << 16;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kFastBits = 10;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLiteralCodes = 288;
constexpr unsigned kDistanceCodes = 32;

// Length codes 257..285: the shortest length and the number of extra bits. Code 285 is
// where Deflate64 parts from deflate: 16 extra bits over 3 instead of the fixed length 258.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; 30 and 31 are Deflate64's, for the second half of the 64 KiB window.
constexpr uint32_t kDistanceBase[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

enum : int { kNeedInput = -1, kDamaged = -2 };

}  // namespace

// A canonical Huffman code: the count of codes of each length and the symbols in code
// order, with a table for the codes of up to kFastBits bits.
struct Deflate64Decoder::Huffman {
  uint16_t count[kMaxCodeBits + 1] = {};
  uint16_t symbol[kLiteralCodes] = {};
  // symbol | bits << 9, indexed by the next kFastBits input bits; 0 where the code is longer.
  uint16_t fast[1u << kFastBits] = {};

  // false for a set of lengths that is no prefix code: oversubscribed, or incomplete where
  // `allowSingle` does not allow the one lone code of one bit that encoders write.
  bool Build(const uint8_t* lengths, unsigned symbols, bool allowSingle) {
    std::fill(std::begin(count), std::end(count), 0);
    std::fill(std::begin(fast), std::end(fast), 0);
    for (unsigned i = 0; i < symbols; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    unsigned used = 0;
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
      left = left * 2 - count[bits];
      if (left < 0) return false;
      used += count[bits];
    }
    if (left > 0 && !(allowSingle && (used == 0 || (used == 1 && count[1] == 1)))) return false;
    uint16_t offset[kMaxCodeBits + 2] = {};
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits)
      offset[bits + 1] = static_cast<uint16_t>(offset[bits] + count[bits]);
    uint32_t next[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
    }
    for (unsigned i = 0; i < symbols; ++i) {
      const unsigned bits = lengths[i];
      if (bits == 0) continue;
      symbol[offset[bits]++] = static_cast<uint16_t>(i);
      const uint32_t value = next[bits]++;
      if (bits > kFastBits) continue;
      // The stream holds codes from their high bit; the table is indexed by the low bits
      // first, so the code goes in reversed.
      uint32_t reversed = 0;
      for (unsigned b = 0; b < bits; ++b) reversed |= ((value >> b) & 1u) << (bits - 1 - b);
      for (uint32_t at = reversed; at < (1u << kFastBits); at += 1u << bits)
        fast[at] = static_cast<uint16_t>(i | bits << 9);
    }
    return true;
  }
};

std::unique_ptr<EntryDecoder> MakeDeflate64Decoder(const DecoderSetup&) {
  return std::unique_ptr<EntryDecoder>(new (std::nothrow) Deflate64Decoder);
}

Deflate64Decoder::Deflate64Decoder() = default;
Deflate64Decoder::~Deflate64Decoder() = default;

bool Deflate64Decoder::Need(CodecBuffers* io, unsigned count) {
  if (bitCount_ < count && io->inLeft >= 8) {
    // Whole bytes up to 56 bits at once: one little-endian load instead of a loop.
    uint64_t word;
    std::memcpy(&word, io->in, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const unsigned bytes = (63 - bitCount_) / 8;
    bits_ |= (word & ((uint64_t{1} << (bytes * 8)) - 1)) << bitCount_;
    io->in += bytes;
    io->inLeft -= bytes;
    bitCount_ += bytes * 8;
    return bitCount_ >= count;
  }
  while (bitCount_ < count && io->inLeft > 0) {
    bits_ |= static_cast<uint64_t>(*io->in) << bitCount_;
    ++io->in;
    --io->inLeft;
    bitCount_ += 8;
  }
  return bitCount_ >= count;
}

uint32_t Deflate64Decoder::Take(unsigned count) {
  const uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << count) - 1));
  bits_ >>= count;
  bitCount_ -= count;
  return value;
}

int Deflate64Decoder::DecodeSymbol(CodecBuffers* io, const Huffman& code, bool inputEnds) {
  Need(io, kMaxCodeBits);
  if (bitCount_ >= kFastBits) {
    const uint16_t entry = code.fast[bits_ & ((1u << kFastBits) - 1)];
    if (entry != 0) {
      Take(entry >> 9);
      return entry & 0x1FF;
    }
  }
  // Bit by bit through the canonical code, as far as the buffered bits go.
  uint32_t value = 0, first = 0, index = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    if (bits > bitCount_) return inputEnds && io->inLeft == 0 ? kDamaged : kNeedInput;
    value |= static_cast<uint32_t>(bits_ >> (bits - 1)) & 1u;
    const uint32_t count = code.count[bits];
    if (value - first < count) {
      Take(bits);
      return code.symbol[index + value - first];
    }
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return kDamaged;
}

bool Deflate64Decoder::BuildDynamicTables() {
  if (lengths_[kEndOfBlock] == 0) return false;  // a block must be able to end
  if (!literalCode_->Build(lengths_.data(), literalCount_, true)) return false;
  return distanceCode_->Build(lengths_.data() + literalCount_, distanceCount_, true);
}

void Deflate64Decoder::Put(CodecBuffers* io, unsigned char byte) {
  window_[windowPos_] = byte;
  windowPos_ = (windowPos_ + 1) & (kWindowSize - 1);
  *io->out++ = byte;
  --io->outLeft;
  ++produced_;
}

DecodeStatus Deflate64Decoder::Decode(CodecBuffers* io, bool inputEnds) {
  if (!window_) {
    window_.reset(new (std::nothrow) unsigned char[kWindowSize]);
    lengthCode_.reset(new (std::nothrow) Huffman);
    literalCode_.reset(new (std::nothrow) Huffman);
    distanceCode_.reset(new (std::nothrow) Huffman);
    if (!window_ || !lengthCode_ || !literalCode_ || !distanceCode_) {
      window_.reset();
      return DecodeStatus::OutOfMemory;
    }
  }
  // Where the buffered bits and the input cannot make up what a step needs: wait for more,
  // or, once the input has ended, the stream is cut short.
  const auto starved = [&] {
    if (inputEnds && io->inLeft == 0) {
      step_ = Step::Failed;
      return DecodeStatus::DataError;
    }
    return DecodeStatus::Progress;
  };
  const auto damaged = [&] {
    step_ = Step::Failed;
    return DecodeStatus::DataError;
  };

  for (;;) {
    switch (step_) {
      case Step::BlockHeader: {
        if (!Need(io, 3)) return starved();
        const uint32_t header = Take(3);
        lastBlock_ = (header & 1) != 0;
        const uint32_t type = header >> 1;
        if (type == 0) {
          Take(bitCount_ % 8);  // a stored block starts on a byte boundary
          step_ = Step::StoredLengths;
        } else if (type == 1) {
          uint8_t fixed[kLiteralCodes + kDistanceCodes];
          std::fill(fixed, fixed + 144, 8);
          std::fill(fixed + 144, fixed + 256, 9);
          std::fill(fixed + 256, fixed + 280, 7);
          std::fill(fixed + 280, fixed + 288, 8);
          std::fill(fixed + 288, fixed + 320, 5);
          literalCode_->Build(fixed, kLiteralCodes, false);
          distanceCode_->Build(fixed + kLiteralCodes, kDistanceCodes, false);
          step_ = Step::Symbol;
        } else if (type == 2) {
          step_ = Step::TableCounts;
        } else {
          return damaged();
        }
        break;
      }
      case Step::StoredLengths: {
        if (!Need(io, 32)) return starved();
        const uint32_t length = Take(16), complement = Take(16);
        if ((length ^ 0xFFFF) != complement) return damaged();
        storedLeft_ = length;
        step_ = Step::StoredCopy;
        break;
      }
      case Step::StoredCopy: {
        // The bit buffer is byte-aligned here; what it holds goes out first.
        while (storedLeft_ > 0 && bitCount_ >= 8) {
          if (io->outLeft == 0) return DecodeStatus::Progress;
          Put(io, static_cast<unsigned char>(Take(8)));
          --storedLeft_;
        }
        while (storedLeft_ > 0) {
          if (io->outLeft == 0) return DecodeStatus::Progress;
          if (io->inLeft == 0) return starved();
          const uint32_t count = std::min({storedLeft_, io->inLeft, io->outLeft});
          for (uint32_t i = 0; i < count; ++i) {
            window_[windowPos_] = io->in[i];
            windowPos_ = (windowPos_ + 1) & (kWindowSize - 1);
          }
          std::memcpy(io->out, io->in, count);
          io->in += count;
          io->inLeft -= count;
          io->out += count;
          io->outLeft -= count;
          produced_ += count;
          storedLeft_ -= count;
        }
        step_ = lastBlock_ ? Step::Done : Step::BlockHeader;
        break;
      }
      case Step::TableCounts: {
        if (!Need(io, 14)) return starved();
        literalCount_ = Take(5) + 257;
        distanceCount_ = Take(5) + 1;
        lengthCodeCount_ = Take(4) + 4;
        if (literalCount_ > 286) return damaged();  // 286 and 287 never occur
        lengthsRead_ = 0;
        lengths_.fill(0);
        step_ = Step::CodeLengthCodes;
        break;
      }
      case Step::CodeLengthCodes: {
        while (lengthsRead_ < lengthCodeCount_) {
          if (!Need(io, 3)) return starved();
          lengths_[kCodeLengthOrder[lengthsRead_++]] = static_cast<uint8_t>(Take(3));
        }
        if (!lengthCode_->Build(lengths_.data(), 19, false)) return damaged();
        lengths_.fill(0);
        lengthsRead_ = 0;
        step_ = Step::CodeLengths;
        break;
      }
      case Step::CodeLengths: {
        const unsigned total = literalCount_ + distanceCount_;
        while (lengthsRead_ < total) {
          // A repeat code and its extra bits are read as one: both or neither.
          Need(io, kMaxCodeBits + 7);
          const uint64_t savedBits = bits_;
          const unsigned savedCount = bitCount_;
          const int symbol = DecodeSymbol(io, *lengthCode_, inputEnds);
          if (symbol == kNeedInput) return starved();
          if (symbol == kDamaged) return damaged();
          if (symbol < 16) {
            lengths_[lengthsRead_++] = static_cast<uint8_t>(symbol);
            continue;
          }
          const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
          if (bitCount_ < extra) {
            bits_ = savedBits;
            bitCount_ = savedCount;
            return starved();
          }
          unsigned repeat;
          uint8_t value = 0;
          if (symbol == 16) {
            if (lengthsRead_ == 0) return damaged();  // nothing to repeat
            value = lengths_[lengthsRead_ - 1];
            repeat = 3 + Take(2);
          } else if (symbol == 17) {
            repeat = 3 + Take(3);
          } else {
            repeat = 11 + Take(7);
          }
          if (lengthsRead_ + repeat > total) return damaged();
          std::fill_n(lengths_.begin() + lengthsRead_, repeat, value);
          lengthsRead_ += repeat;
        }
        if (!BuildDynamicTables()) return damaged();
        step_ = Step::Symbol;
        break;
      }
      case Step::Symbol: {
        if (io->outLeft == 0) return DecodeStatus::Progress;
        const int symbol = DecodeSymbol(io, *literalCode_, inputEnds);
        if (symbol == kNeedInput) return starved();
        if (symbol == kDamaged) return damaged();
        if (symbol < 256) {
          Put(io, static_cast<unsigned char>(symbol));
        } else if (symbol == kEndOfBlock) {
          step_ = lastBlock_ ? Step::Done : Step::BlockHeader;
        } else if (symbol > 285) {
          return damaged();
        } else {
          symbol_ = static_cast<unsigned>(symbol) - 257;
          step_ = Step::LengthExtra;
        }
        break;
      }
      case Step::LengthExtra: {
        const unsigned extra = kLengthExtra[symbol_];
        if (!Need(io, extra)) return starved();
        matchLength_ = kLengthBase[symbol_] + Take(extra);
        step_ = Step::Distance;
        break;
      }
      case Step::Distance: {
        const int symbol = DecodeSymbol(io, *distanceCode_, inputEnds);
        if (symbol == kNeedInput) return starved();
        if (symbol == kDamaged) return damaged();
        symbol_ = static_cast<unsigned>(symbol);
        step_ = Step::DistanceExtra;
        break;
      }
      case Step::DistanceExtra: {
        const unsigned extra = kDistanceExtra[symbol_];
        if (!Need(io, extra)) return starved();
        matchDistance_ = kDistanceBase[symbol_] + Take(extra);
        if (matchDistance_ > produced_) return damaged();  // before the first byte
        step_ = Step::Copy;
        break;
      }
      case Step::Copy: {
        // In runs no longer than the distance, so that a run never reads bytes it writes
        // itself, and that end neither at the window's end nor past the output's room.
        while (matchLength_ > 0) {
          if (io->outLeft == 0) return DecodeStatus::Progress;
          const uint32_t from = (windowPos_ - matchDistance_) & (kWindowSize - 1);
          const uint32_t run = std::min({matchLength_, io->outLeft, matchDistance_,
                                         kWindowSize - from, kWindowSize - windowPos_});
          // A distance near the window's size puts the source just ahead of the destination
          // in the ring: memmove reads it before it is overwritten, as a byte loop would.
          std::memmove(window_.get() + windowPos_, window_.get() + from, run);
          std::memcpy(io->out, window_.get() + windowPos_, run);
          windowPos_ = (windowPos_ + run) & (kWindowSize - 1);
          io->out += run;
          io->outLeft -= run;
          produced_ += run;
          matchLength_ -= run;
        }
        step_ = Step::Symbol;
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
