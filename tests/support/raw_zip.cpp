/*
 * Assembles ZIP archives field by field in memory and gives direct access to their bytes. Each
 * entry's data is optionally deflated, then optionally encrypted, and written behind its local
 * header, while the matching central header collects in a separate string. That directory and the
 * end record follow once the entries are done. The positions of the headers are returned with the
 * bytes, so the patch helpers can alter a single field afterwards. The zlib wrappers produce and
 * check headerless deflate streams.
 */
#include "support/raw_zip.h"

#include <zlib.h>

#include <stdexcept>

#include "archive/read/crypt_keys.h"
#include "archive/zip_format.h"

namespace kolvane::testing {

using zipformat::AppendU16;
using zipformat::AppendU32;

namespace {

// The same keys object makes the header and then encodes the data, because the cipher's state runs
// on from one to the other. The result is longer than the data by the header's size.
std::string Encrypt(const std::string& data, const char* password, uint32_t crc) {
  CryptKeys keys;
  unsigned char header[zipformat::EncryptionHeaderSize];
  if (!MakeEncryptionHeader(keys, password, crc, header)) throw std::runtime_error("random");
  std::string out(reinterpret_cast<char*>(header), sizeof header);
  for (char c : data) out += static_cast<char>(keys.EncodeByte(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

// The caller keeps the whole field inside the string: at + 2 here, at + 4 for the 32-bit form,
// must not pass its end.
uint32_t U16At(const std::string& bytes, size_t at) {
  return zipformat::GetU16(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
uint32_t U32At(const std::string& bytes, size_t at) {
  return zipformat::GetU32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
// Overwrites in place, so the length and all recorded offsets stay valid.
void Patch16(std::string& bytes, size_t at, uint32_t value) {
  zipformat::PutU16(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}
void Patch32(std::string& bytes, size_t at, uint32_t value) {
  zipformat::PutU32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

// The checksum covers crcOf, not text, so a caller can make a block whose checksum does not match
// the name it is attached to.
std::string UnicodeExtraBlock(uint16_t id, const std::string& text, const std::string& crcOf,
                              uint8_t version) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(crcOf.data()), static_cast<uInt>(crcOf.size())));
  std::string block(4, '\0');
  Patch16(block, 0, id);
  // The size leaves out the four bytes of id and size: a text of 3 bytes gives 8 here and a block
  // of 12 bytes.
  Patch16(block, 2, static_cast<uint32_t>(5 + text.size()));
  block += static_cast<char>(version);
  block += std::string(4, '\0');
  Patch32(block, 5, crc);
  return block + text;
}

// Negative window bits give a stream without zlib header and trailer, the form that ZIP method 8
// stores.
std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The bound is large enough for the whole output, so one deflate call with Z_FINISH completes
  // the stream.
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

// Output longer than limit, a damaged stream or bytes left over after its end all yield the marker
// text instead of an exception.
std::string RawInflate(const std::string& deflated, size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string out(limit, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return status == Z_STREAM_END && stream.avail_in == 0 ? out : "(not one whole stream)";
}

RawZip BuildRawZipParts(const std::vector<RawEntry>& entries, const RawZipLayout& layout) {
  RawZip zip;
  std::string& archive = zip.bytes;
  archive = layout.stub;
  // With a stub of 100 bytes, the first entry's stored offset is 0 if offsets count from the
  // stub's end, otherwise 100. The offsets returned in zip always count from the start of the
  // bytes.
  const uint32_t base = layout.offsetsFromStubEnd ? static_cast<uint32_t>(layout.stub.size()) : 0;
  std::string directory;
  for (const RawEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(archive.size()) - base;
    const uint32_t uncompressed = static_cast<uint32_t>(e.data.size());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(uncompressed)));
    // Only method 8 transforms the data; any other number is written to the headers over unchanged
    // bytes. The checksum above is of the plain data either way.
    std::string stored = e.method == 8 ? RawDeflate(e.data) : e.data;
    if (e.password != nullptr) stored = Encrypt(stored, e.password, crc);
    const uint32_t size = static_cast<uint32_t>(stored.size());
    // Bits are only added to the entry's own flags: 0x800 with a descriptor and a password becomes
    // 0x809.
    const uint32_t flags =
        e.flags | (e.descriptor ? 8u : 0u) | (e.password != nullptr ? 1u : 0u);

    zip.localOffsets.push_back(static_cast<uint32_t>(archive.size()));
    AppendU32(archive, 0x04034b50);
    AppendU16(archive, e.versionNeeded);
    AppendU16(archive, flags);
    AppendU16(archive, e.method);
    AppendU32(archive, e.dosDateTime);
    // With a descriptor the local header holds zeros and the real values follow the data; the
    // central header has them in both cases.
    AppendU32(archive, e.descriptor ? 0 : crc);
    AppendU32(archive, e.descriptor ? 0 : size);
    AppendU32(archive, e.descriptor ? 0 : uncompressed);
    AppendU16(archive, static_cast<uint32_t>(e.name.size()));
    AppendU16(archive, static_cast<uint32_t>(e.localExtra.size()));
    archive += e.name;
    archive += e.localExtra;
    archive += stored;
    if (e.descriptor) {
      if (e.descriptorSignature) AppendU32(archive, 0x08074b50);
      AppendU32(archive, crc);
      AppendU32(archive, size);
      AppendU32(archive, uncompressed);
    }
    archive += layout.gap;

    // Relative to the directory for now, since its place in the archive is unknown until the last
    // entry is written.
    zip.centralOffsets.push_back(static_cast<uint32_t>(directory.size()));
    AppendU32(directory, 0x02014b50);
    AppendU16(directory, e.versionMadeBy);
    AppendU16(directory, e.versionNeeded);
    AppendU16(directory, flags);
    AppendU16(directory, e.method);
    AppendU32(directory, e.dosDateTime);
    AppendU32(directory, crc);
    AppendU32(directory, size);
    AppendU32(directory, uncompressed);
    AppendU16(directory, static_cast<uint32_t>(e.name.size()));
    AppendU16(directory, static_cast<uint32_t>(e.centralExtra.size()));
    AppendU16(directory, static_cast<uint32_t>(e.comment.size()));
    AppendU16(directory, 0);  // disk number start
    AppendU16(directory, 0);  // internal attributes
    AppendU32(directory, e.externalAttributes);
    AppendU32(directory, offset);
    directory += e.name;
    directory += e.centralExtra;
    directory += e.comment;
  }
  // Taken before the directory is appended, while the archive's size is still the directory's
  // start.
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size()) - base;
  // If the directory starts at 200, a header at 60 within it becomes 260.
  for (uint32_t& central : zip.centralOffsets) central += static_cast<uint32_t>(archive.size());
  archive += directory;
  zip.endRecordOffset = static_cast<uint32_t>(archive.size());
  AppendU32(archive, 0x06054b50);
  AppendU16(archive, 0);
  AppendU16(archive, 0);
  AppendU16(archive, static_cast<uint32_t>(entries.size()));
  AppendU16(archive, static_cast<uint32_t>(entries.size()));
  AppendU32(archive, static_cast<uint32_t>(directory.size()));
  AppendU32(archive, directoryOffset);
  AppendU16(archive, static_cast<uint32_t>(layout.comment.size()));
  archive += layout.comment;
  return zip;
}

std::string BuildRawZip(const std::vector<RawEntry>& entries, const RawZipLayout& layout) {
  return BuildRawZipParts(entries, layout).bytes;
}

std::string BuildRawZip(const std::vector<RawEntry>& entries, const std::string& archiveComment) {
  RawZipLayout layout;
  layout.comment = archiveComment;
  return BuildRawZip(entries, layout);
}

}  // namespace kolvane::testing
