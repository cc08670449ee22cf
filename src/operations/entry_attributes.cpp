#include "operations/entry_attributes.h"

#include "platform/file_system.h"

namespace kolvane {

namespace {

constexpr int32_t AttributeNormal = 128;
constexpr uint32_t HostUnix = 3;
constexpr uint32_t HostMacOs = 19;
constexpr uint32_t UnixOwnerWrite = 0200;

bool HasUnixMode(const EntryInfo& info) {
  const uint32_t host = info.versionMadeBy >> 8;
  return (host == HostUnix || host == HostMacOs) && (info.externalAttributes >> 16) != 0;
}

}  // namespace

int32_t OfferedAttributes(const EntryInfo& info) {
  const int32_t word = static_cast<int32_t>(info.externalAttributes);
  if (word >= 0 && word <= AttributeNormal) return word;
  bool readOnly = (info.externalAttributes & platform::AttributeReadOnly) != 0;
  if (HasUnixMode(info) && ((info.externalAttributes >> 16) & UnixOwnerWrite) == 0)
    readOnly = true;
  return readOnly ? static_cast<int32_t>(platform::AttributeReadOnly) : AttributeNormal;
}

}  // namespace kolvane
