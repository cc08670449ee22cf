// Builds small archives byte by byte, so that tests can damage any field at a known offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvane::testing {

struct HandmadeEntry {
  std::string name{};
  std::string content{};
  uint32_t method = 0;            // 0 stored, 8 deflated (raw deflate made here)
  const char* password = nullptr; // encrypts with the traditional cipher when set
  std::string comment{};
  std::string extra{};
  uint32_t dosDateTime = 0x5a8c6000;
};

struct HandmadeArchive {
  std::string bytes;
  std::vector<uint32_t> localOffsets;    // where each local header starts
  std::vector<uint32_t> centralOffsets;  // where each central record starts
  uint32_t endRecordOffset = 0;
};

// Local headers with data, central records, end record and comment, in that order.
HandmadeArchive MakeArchive(const std::vector<HandmadeEntry>& entries,
                            const std::string& comment = "");

// Raw deflate of `data` (no zlib header), at level 6.
std::string RawDeflate(const std::string& data);

// Little-endian patches of a byte string.
void Patch16(std::string& bytes, uint32_t offset, uint32_t value);
void Patch32(std::string& bytes, uint32_t offset, uint32_t value);

}  // namespace kolvane::testing
