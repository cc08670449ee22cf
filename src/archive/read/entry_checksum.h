// The last stage of reading an entry: the CRC-32 of the bytes delivered, compared with the
// directory's once all of them are.
#pragma once

#include <cstdint>

#include "archive/codec/crc32.h"

namespace kolvane {

class EntryChecksum {
 public:
  explicit EntryChecksum(uint32_t expected) : expected_(expected) {}
  void Add(const unsigned char* bytes, uint32_t count) { running_ = codec::Crc32(running_, bytes, count); }
  uint32_t Running() const { return running_; }
  uint32_t Expected() const { return expected_; }
  // Back to an earlier running value, for bytes that are delivered again.
  void Restore(uint32_t running) { running_ = running; }
  bool Matches() const { return running_ == expected_; }

 private:
  uint32_t expected_;
  uint32_t running_ = 0;
};

}  // namespace kolvane
