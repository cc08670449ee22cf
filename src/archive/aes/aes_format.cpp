/*
 * Translates between the AES extra block of a ZIP entry and ExtraInfo, reading and writing the
 * same layout of little-endian fields at fixed offsets.
 */
#include "archive/aes/aes_format.h"

#include "archive/extra_field.h"
#include "archive/zip_format.h"

namespace kolvane::aes {

namespace zf = zipformat;

ExtraStatus ReadExtra(const unsigned char* extra, size_t extraLength, ExtraInfo* info) {
  ExtraBlock block;
  if (!FindExtraBlock(extra, extraLength, ExtraAes, &block)) return ExtraStatus::Missing;
  // The size is tested first, so that the fixed offsets up to byte 6 stay inside the block.
  if (block.size != ExtraDataSize || zf::GetU16(block.data + 2) != VendorId)
    return ExtraStatus::Malformed;
  const uint16_t version = static_cast<uint16_t>(zf::GetU16(block.data));
  const unsigned strength = block.data[4];
  if ((version != VersionAe1 && version != VersionAe2) || !KnownStrength(strength))
    return ExtraStatus::Unknown;
  // info is written only from here on; any status but Found leaves it as it was.
  info->version = version;
  info->strength = static_cast<Strength>(strength);
  info->method = static_cast<uint16_t>(zf::GetU16(block.data + 5));
  return ExtraStatus::Found;
}

void FillExtra(const ExtraInfo& info, unsigned char block[ExtraBlockSize]) {
  zf::PutU16(block, ExtraAes);
  // The size field leaves out the 4-byte header: 7 here, for a block of 11 bytes.
  zf::PutU16(block + 2, ExtraDataSize);
  zf::PutU16(block + 4, info.version);
  zf::PutU16(block + 6, VendorId);
  block[8] = static_cast<unsigned char>(info.strength);
  zf::PutU16(block + 9, info.method);
}

}  // namespace kolvane::aes
