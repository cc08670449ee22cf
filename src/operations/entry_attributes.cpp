/*
 * Translates external attributes to a plain attribute word and back, taking the high 16 bits as a
 * Unix mode where there is one.
 */
#include "operations/entry_attributes.h"

#include "platform/file_system.h"

namespace kolvane {

namespace {

constexpr int32_t AttributeNormal = 128;
constexpr uint32_t UnixOwnerWrite = 0200;
constexpr uint32_t UnixAnyWrite = 0222;

bool HasUnixMode(const EntryInfo& info) { return EntryUnixMode(info) != 0; }

}  // namespace

int32_t OfferedAttributes(const EntryInfo& info) {
  const int32_t word = static_cast<int32_t>(info.externalAttributes);
  // A regular file's mode sets bit 31 (0100644 in the high half), so such a word is negative here.
  if (word >= 0 && word <= AttributeNormal) return word;
  bool readOnly = (info.externalAttributes & platform::AttributeReadOnly) != 0;
  if (HasUnixMode(info) && ((info.externalAttributes >> 16) & UnixOwnerWrite) == 0)
    readOnly = true;
  return readOnly ? static_cast<int32_t>(platform::AttributeReadOnly) : AttributeNormal;
}

uint32_t UnixExternalAttributes(uint32_t mode, uint32_t attributeWord) {
  mode &= 0xffff;
  // A mode of 0100644 becomes 0100444.
  if ((attributeWord & platform::AttributeReadOnly) != 0) mode &= ~UnixAnyWrite;
  return (mode << 16) | (attributeWord & 0xff);
}

}  // namespace kolvane
