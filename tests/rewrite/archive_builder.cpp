/*
 * Supplies fixed defaults for small test entries, leaves the writing of the bytes to BuildRawZip,
 * and locates the end record in the result.
 */
#include "rewrite/archive_builder.h"

#include <utility>

namespace kolvane::testing {

BuiltEntry::BuiltEntry(std::string name_, std::string data_, std::string localExtra_,
                       std::string centralExtra_, std::string comment_, bool descriptor_,
                       bool descriptorSignature_)
    : RawEntry(std::move(name_), std::move(data_), 0x5a216000, 0, 0x81a40000,
               std::move(comment_)) {
  localExtra = std::move(localExtra_);
  centralExtra = std::move(centralExtra_);
  descriptor = descriptor_;
  descriptorSignature = descriptorSignature_;
  versionNeeded = 10;
  versionMadeBy = 0x031e;  // Unix, 3.0
}

std::string BuildArchive(const std::vector<BuiltEntry>& entries, const BuildOptions& options) {
  // Copies each entry down to its RawEntry base; nothing is lost, because BuiltEntry adds only a
  // constructor.
  return BuildRawZip(std::vector<RawEntry>(entries.begin(), entries.end()), options);
}

size_t EndRecordAt(const std::string& bytes) {
  // Gives npos when no signature is present.
  return bytes.rfind(std::string("PK\x05\x06", 4));
}

}  // namespace kolvane::testing
