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

std::string BuildRawZip(const std::vector<RawEntry>& entries, const RawZipLayout& layout) {
  std::string archive = layout.stub;
  const uint32_t base = layout.offsetsFromStubEnd ? static_cast<uint32_t>(layout.stub.size()) : 0;
  std::string directory;
  for (const RawEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(archive.size()) - base;
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(size)));
    const uint32_t flags = e.flags | (e.descriptor ? 8u : 0u);

    Put32(archive, 0x04034b50);
    Put16(archive, e.versionNeeded);
    Put16(archive, flags);
    Put16(archive, 0);  // stored
    Put32(archive, e.dosDateTime);
    Put32(archive, e.descriptor ? 0 : crc);
    Put32(archive, e.descriptor ? 0 : size);
    Put32(archive, e.descriptor ? 0 : size);
    Put16(archive, static_cast<uint32_t>(e.name.size()));
    Put16(archive, static_cast<uint32_t>(e.localExtra.size()));
    archive += e.name;
    archive += e.localExtra;
    archive += e.data;
    if (e.descriptor) {
      if (e.descriptorSignature) Put32(archive, 0x08074b50);
      Put32(archive, crc);
      Put32(archive, size);
      Put32(archive, size);
    }
    archive += layout.gap;

    Put32(directory, 0x02014b50);
    Put16(directory, e.versionMadeBy);
    Put16(directory, e.versionNeeded);
    Put16(directory, flags);
    Put16(directory, 0);
    Put32(directory, e.dosDateTime);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, static_cast<uint32_t>(e.centralExtra.size()));
    Put16(directory, static_cast<uint32_t>(e.comment.size()));
    Put16(directory, 0);  // disk number start
    Put16(directory, 0);  // internal attributes
    Put32(directory, e.externalAttributes);
    Put32(directory, offset);
    directory += e.name;
    directory += e.centralExtra;
    directory += e.comment;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size()) - base;
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, static_cast<uint32_t>(layout.comment.size()));
  archive += layout.comment;
  return archive;
}

std::string BuildRawZip(const std::vector<RawEntry>& entries, const std::string& archiveComment) {
  RawZipLayout layout;
  layout.comment = archiveComment;
  return BuildRawZip(entries, layout);
}

}  // namespace kolvane::testing
