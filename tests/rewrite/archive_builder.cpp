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
  return BuildRawZip(std::vector<RawEntry>(entries.begin(), entries.end()), options);
}

uint32_t U16At(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) | (b(1) << 8);
}
uint32_t U32At(const std::string& bytes, size_t at) {
  return U16At(bytes, at) | (U16At(bytes, at + 2) << 16);
}
void PutU32At(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
size_t EndRecordAt(const std::string& bytes) {
  return bytes.rfind(std::string("PK\x05\x06", 4));
}

}  // namespace kolvane::testing
