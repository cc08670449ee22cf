// Builds small archives byte by byte (stored entries), so that tests control every field:
// stubs, offset conventions, data descriptors, differing extra fields, gaps and broken
// directories.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kolvane::testing {

struct BuiltEntry {
  BuiltEntry() = default;
  BuiltEntry(std::string name_, std::string data_ = {}, std::string localExtra_ = {},
             std::string centralExtra_ = {}, std::string comment_ = {}, bool descriptor_ = false,
             bool descriptorSignature_ = true)
      : name(std::move(name_)), data(std::move(data_)), localExtra(std::move(localExtra_)),
        centralExtra(std::move(centralExtra_)), comment(std::move(comment_)),
        descriptor(descriptor_), descriptorSignature(descriptorSignature_) {}
  std::string name;
  std::string data;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;
  bool descriptor = false;           // sizes and CRC-32 in a data descriptor after the data
  bool descriptorSignature = true;   // the descriptor's optional signature
};

struct BuildOptions {
  std::string stub;                  // bytes in front of the first entry
  bool offsetsFromStubEnd = false;   // offsets count from behind the stub, not the file start
  std::string gap;                   // unreferenced bytes after every entry's data
  std::string comment;               // archive comment
};

std::string BuildArchive(const std::vector<BuiltEntry>& entries, const BuildOptions& options = {});

// Field access on archive bytes.
uint32_t U16At(const std::string& bytes, size_t at);
uint32_t U32At(const std::string& bytes, size_t at);
void PutU32At(std::string& bytes, size_t at, uint32_t value);
// Position of the end record (the last signature in the file).
size_t EndRecordAt(const std::string& bytes);

}  // namespace kolvane::testing
