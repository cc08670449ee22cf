// Builds archive bytes field by field, so that tests can make entries with values that no
// ordinary tool writes (invalid DOS dates, arbitrary flags and attributes, long names, data
// descriptors, local extra fields unlike the central ones) and layouts no tool makes (stubs,
// offset conventions, gaps). Data is stored (method 0) as given unless the entry asks for
// deflate or a password; a flag such as "encrypted" changes no byte of it.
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
  std::string localExtra;            // the local header's extra field
  std::string centralExtra;          // the central record's extra field
  bool descriptor = false;           // flag bit 3: CRC-32 and sizes in a descriptor after the data
  bool descriptorSignature = true;   // the descriptor's optional signature
  uint16_t versionNeeded = 20;
  uint16_t versionMadeBy = 0x0314;   // Unix, 2.0
  uint16_t method = 0;               // 0 stored; 8: `data` is deflated here
  const char* password = nullptr;    // set: encrypted with the traditional cipher (flag bit 0)
};

struct RawZipLayout {
  std::string stub;                  // bytes in front of the first entry
  bool offsetsFromStubEnd = false;   // offsets count from behind the stub, not the file start
  std::string gap;                   // unreferenced bytes after every entry's data
  std::string comment;               // archive comment
};

// The bytes and where each record landed (file positions), so that tests can damage any field.
struct RawZip {
  std::string bytes;
  std::vector<uint32_t> localOffsets;    // where each local header starts
  std::vector<uint32_t> centralOffsets;  // where each central record starts
  uint32_t endRecordOffset = 0;
};

RawZip BuildRawZipParts(const std::vector<RawEntry>& entries, const RawZipLayout& layout);
std::string BuildRawZip(const std::vector<RawEntry>& entries, const RawZipLayout& layout);
std::string BuildRawZip(const std::vector<RawEntry>& entries,
                        const std::string& archiveComment = "");

// Little-endian field access on archive bytes.
uint32_t U16At(const std::string& bytes, size_t at);
uint32_t U32At(const std::string& bytes, size_t at);
void Patch16(std::string& bytes, size_t at, uint32_t value);
void Patch32(std::string& bytes, size_t at, uint32_t value);

// A Unicode path (0x7075) or comment (0x6375) extra block: `version`, the CRC-32 of
// `crcOf` (the header's bytes it stands for) and `text`.
std::string UnicodeExtraBlock(uint16_t id, const std::string& text, const std::string& crcOf,
                              uint8_t version = 1);

// Raw deflate of `data` (no zlib header), at level 6.
std::string RawDeflate(const std::string& data);
// zlib's raw inflate of `deflated`, which must be exactly one whole stream of at most `limit`
// decoded bytes; "(not one whole stream)" otherwise.
std::string RawInflate(const std::string& deflated, size_t limit);

}  // namespace kolvane::testing
