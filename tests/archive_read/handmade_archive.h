// Small archives for the reader tests, built field by field by BuildRawZipParts so that tests
// can damage any field at a known offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/raw_zip.h"

namespace kolvane::testing {

struct HandmadeEntry {
  std::string name{};
  std::string content{};
  uint32_t method = 0;            // 0 stored, 8 deflated (raw deflate made here)
  const char* password = nullptr; // encrypts with the traditional cipher when set
  std::string comment{};
  std::string extra{};            // the same in the local header and the central record
  uint32_t dosDateTime = 0x5a8c6000;
  uint32_t flags = 0;             // general purpose bits, such as 0x800 for UTF-8 text
};

// bytes, and where each local header, each central record and the end record start.
using HandmadeArchive = RawZip;

// Local headers with data, central records, end record and comment, in that order.
HandmadeArchive MakeArchive(const std::vector<HandmadeEntry>& entries,
                            const std::string& comment = "");

}  // namespace kolvane::testing
