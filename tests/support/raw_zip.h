// Builds archive bytes field by field, so that tests can make entries with values that no
// ordinary tool writes (invalid DOS dates, arbitrary flags and attributes, long names). Data
// is stored (method 0) as given; a flag such as "encrypted" changes no byte of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kolvane::testing {

struct RawEntry {
  RawEntry(std::string entryName, std::string entryData, uint32_t dos = 0x2ACF73CA,
           uint16_t flagBits = 0, uint32_t external = 0, std::string entryComment = "")
      : name(std::move(entryName)),
        data(std::move(entryData)),
        dosDateTime(dos),
        flags(flagBits),
        externalAttributes(external),
        comment(std::move(entryComment)) {}

  std::string name;
  std::string data;
  uint32_t dosDateTime = 0x2ACF73CA;  // 15 June 2001, 14:30:20
  uint16_t flags = 0;
  uint32_t externalAttributes = 0;
  std::string comment;
};

std::string BuildRawZip(const std::vector<RawEntry>& entries,
                        const std::string& archiveComment = "");

}  // namespace kolvane::testing
