#include "support/raw_zip.h"

#include <zlib.h>

namespace kolvane::testing {

namespace {

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

}  // namespace

std::string BuildRawZip(const std::vector<RawEntry>& entries, const std::string& archiveComment) {
  std::string archive;
  std::string directory;
  for (const RawEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(size)));

    Put32(archive, 0x04034b50);
    Put16(archive, 20);  // version needed
    Put16(archive, e.flags);
    Put16(archive, 0);   // stored
    Put32(archive, e.dosDateTime);
    Put32(archive, crc);
    Put32(archive, size);
    Put32(archive, size);
    Put16(archive, static_cast<uint32_t>(e.name.size()));
    Put16(archive, 0);  // extra length
    archive += e.name;
    archive += e.data;

    Put32(directory, 0x02014b50);
    Put16(directory, 0x0314);  // made by: Unix, 2.0
    Put16(directory, 20);
    Put16(directory, e.flags);
    Put16(directory, 0);
    Put32(directory, e.dosDateTime);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, static_cast<uint32_t>(e.comment.size()));
    Put16(directory, 0);  // disk number start
    Put16(directory, 0);  // internal attributes
    Put32(directory, e.externalAttributes);
    Put32(directory, offset);
    directory += e.name;
    directory += e.comment;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, static_cast<uint32_t>(archiveComment.size()));
  archive += archiveComment;
  return archive;
}

}  // namespace kolvane::testing
