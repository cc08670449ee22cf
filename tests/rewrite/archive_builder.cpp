#include "rewrite/archive_builder.h"

#include <zlib.h>

namespace kolvane::testing {

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

}  // namespace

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

std::string BuildArchive(const std::vector<BuiltEntry>& entries, const BuildOptions& options) {
  std::string out = options.stub;
  uint32_t base = options.offsetsFromStubEnd ? static_cast<uint32_t>(options.stub.size()) : 0;
  std::string directory;
  for (const BuiltEntry& entry : entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    uint32_t size = static_cast<uint32_t>(entry.data.size());
    uint32_t flags = entry.descriptor ? 8 : 0;
    uint32_t offset = static_cast<uint32_t>(out.size()) - base;
    Put32(out, 0x04034b50);
    Put16(out, 10);
    Put16(out, flags);
    Put16(out, 0);       // stored
    Put16(out, 0x6000);  // 12:00:00
    Put16(out, 0x5a21);  // 2025-01-01
    Put32(out, entry.descriptor ? 0 : crc);
    Put32(out, entry.descriptor ? 0 : size);
    Put32(out, entry.descriptor ? 0 : size);
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, static_cast<uint32_t>(entry.localExtra.size()));
    out += entry.name + entry.localExtra + entry.data;
    if (entry.descriptor) {
      if (entry.descriptorSignature) Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, size);
      Put32(out, size);
    }
    out += options.gap;

    Put32(directory, 0x02014b50);
    Put16(directory, 0x031e);
    Put16(directory, 10);
    Put16(directory, flags);
    Put16(directory, 0);
    Put16(directory, 0x6000);
    Put16(directory, 0x5a21);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, static_cast<uint32_t>(entry.name.size()));
    Put16(directory, static_cast<uint32_t>(entry.centralExtra.size()));
    Put16(directory, static_cast<uint32_t>(entry.comment.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0x81a40000);
    Put32(directory, offset);
    directory += entry.name + entry.centralExtra + entry.comment;
  }
  uint32_t directoryOffset = static_cast<uint32_t>(out.size()) - base;
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, static_cast<uint32_t>(options.comment.size()));
  out += options.comment;
  return out;
}

}  // namespace kolvane::testing
