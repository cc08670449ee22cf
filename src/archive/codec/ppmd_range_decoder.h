// The range decoder under the PPMd model (variant I): a 32-bit carry-less coder that renormalises
// a byte at a time once the top byte of the interval is settled, or once the range falls
// below 2^15 (then cut to the next 2^15 boundary).
#pragma once

#include <cstdint>

namespace kolvane::codec {

class PpmdRangeDecoder {
 public:
  // The bytes the next calls read from; reading past `end` gives zeros and sets overrun().
  void SetInput(const uint8_t* next, const uint8_t* end) {
    next_ = next;
    end_ = end;
  }
  const uint8_t* Next() const { return next_; }
  bool Overrun() const { return overrun_; }

  // Reads the first four bytes; false where they cannot start a stream.
  bool Start() {
    low_ = 0;
    range_ = 0xFFFFFFFF;
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = code_ << 8 | ReadByte();
    return code_ < 0xFFFFFFFF;
  }

  // The position of the coded value within `total` equal parts of the range: a valid
  // stream gives less than `total`.
  uint32_t Threshold(uint32_t total) {
    range_ /= total;
    return range_ == 0 ? total : code_ / range_;
  }
  // As Threshold for a total of 2^bits.
  uint32_t ThresholdBits(unsigned bits) {
    range_ >>= bits;
    return range_ == 0 ? UINT32_MAX : code_ / range_;
  }
  // Takes the part [start, start + size) of the parts Threshold divided the range into.
  void Decode(uint32_t start, uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) break;
        range_ = (0 - low_) & (kBottom - 1);
      }
      code_ = code_ << 8 | ReadByte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  // A sound stream keeps the coded value inside the range.
  bool Consistent() const { return code_ < range_; }

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  uint8_t ReadByte() {
    if (next_ == end_) {
      overrun_ = true;
      return 0;
    }
    return *next_++;
  }

  uint32_t low_ = 0, range_ = 0, code_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool overrun_ = false;
};

}  // namespace kolvane::codec
