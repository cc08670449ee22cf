#include "archive_read/handmade_archive.h"

#include <zlib.h>

#include <stdexcept>

#include "archive/read/crypt_keys.h"
#include "archive/zip_format.h"

namespace kolvane::testing {

namespace zf = kolvane::zipformat;

void Patch16(std::string& bytes, uint32_t offset, uint32_t value) {
  zf::PutU16(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}
void Patch32(std::string& bytes, uint32_t offset, uint32_t value) {
  zf::PutU32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

namespace {

std::string Bytes16(uint32_t value) {
  std::string bytes(2, '\0');
  Patch16(bytes, 0, value);
  return bytes;
}
std::string Bytes32(uint32_t value) {
  std::string bytes(4, '\0');
  Patch32(bytes, 0, value);
  return bytes;
}

std::string Encrypt(const std::string& data, const char* password, uint32_t crc) {
  CryptKeys keys;
  unsigned char header[zf::EncryptionHeaderSize];
  if (!MakeEncryptionHeader(keys, password, crc, header)) throw std::runtime_error("random");
  std::string out(reinterpret_cast<char*>(header), sizeof header);
  for (char c : data) out += static_cast<char>(keys.EncodeByte(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

HandmadeArchive MakeArchive(const std::vector<HandmadeEntry>& entries, const std::string& comment) {
  HandmadeArchive archive;
  std::string central;
  for (const HandmadeEntry& entry : entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
              static_cast<uInt>(entry.content.size())));
    std::string data = entry.method == 8 ? RawDeflate(entry.content) : entry.content;
    uint32_t flags = 0;
    if (entry.password != nullptr) {
      data = Encrypt(data, entry.password, crc);
      flags |= 1;
    }
    std::string common = Bytes16(flags) + Bytes16(entry.method) + Bytes32(entry.dosDateTime) +
                         Bytes32(crc) + Bytes32(static_cast<uint32_t>(data.size())) +
                         Bytes32(static_cast<uint32_t>(entry.content.size())) +
                         Bytes16(static_cast<uint32_t>(entry.name.size())) +
                         Bytes16(static_cast<uint32_t>(entry.extra.size()));
    uint32_t localOffset = static_cast<uint32_t>(archive.bytes.size());
    archive.localOffsets.push_back(localOffset);
    archive.bytes += Bytes32(zf::LocalHeaderSignature) + Bytes16(20) + common + entry.name +
                     entry.extra + data;
    archive.centralOffsets.push_back(static_cast<uint32_t>(central.size()));
    central += Bytes32(zf::CentralRecordSignature) + Bytes16(20) + Bytes16(20) + common +
               Bytes16(static_cast<uint32_t>(entry.comment.size())) + Bytes16(0) + Bytes16(0) +
               Bytes32(0x20) + Bytes32(localOffset) + entry.name + entry.extra + entry.comment;
  }
  uint32_t directoryOffset = static_cast<uint32_t>(archive.bytes.size());
  for (uint32_t& offset : archive.centralOffsets) offset += directoryOffset;
  archive.bytes += central;
  archive.endRecordOffset = static_cast<uint32_t>(archive.bytes.size());
  uint32_t count = static_cast<uint32_t>(entries.size());
  archive.bytes += Bytes32(zf::EndRecordSignature) + Bytes16(0) + Bytes16(0) + Bytes16(count) +
                   Bytes16(count) + Bytes32(static_cast<uint32_t>(central.size())) +
                   Bytes32(directoryOffset) + Bytes16(static_cast<uint32_t>(comment.size())) +
                   comment;
  return archive;
}

}  // namespace kolvane::testing
