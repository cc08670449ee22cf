#include "archive/write/encrypt_archive.h"

#include <cstdio>
#include <vector>

#include "archive/read/crypt_keys.h"
#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "archive/write/end_records.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

constexpr int32_t EncryptCannotOpen = -1;
constexpr int32_t EncryptReadFailed = -2;
constexpr int32_t EncryptSourceEnded = -3;
constexpr size_t DataBlockSize = 1 << 16;

// Encodes `length` bytes of the source at `offset` into the output.
int32_t EncodeData(FILE* source, uint64_t offset, uint64_t length, CryptKeys& keys,
                   ArchiveReplacement& output) {
  std::vector<unsigned char> block(DataBlockSize);
  while (length > 0) {
    size_t want = length < DataBlockSize ? static_cast<size_t>(length) : DataBlockSize;
    int64_t got = platform::ReadAt(source, offset, block.data(), want);
    if (got < 0) return EncryptReadFailed;
    if (got == 0) return EncryptSourceEnded;
    for (int64_t i = 0; i < got; ++i) block[i] = keys.EncodeByte(block[i]);
    if (!output.Write(block.data(), static_cast<size_t>(got))) return EncryptCannotOpen;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return 0;
}

bool ReadBytes(FILE* source, uint64_t offset, std::vector<unsigned char>& bytes) {
  return platform::ReadAt(source, offset, bytes.data(), bytes.size()) ==
         static_cast<int64_t>(bytes.size());
}

int32_t WriteEncrypted(FILE* source, const ArchiveLayout& layout, const char* password,
                       ArchiveReplacement& output) {
  const EntrySpan& entry = layout.entries[0];
  if (!output.Copy(source, 0, layout.prefixEnd)) return EncryptCannotOpen;

  std::vector<unsigned char> header(zf::local::FixedSize);
  if (!ReadBytes(source, entry.localStart, header)) return EncryptSourceEnded;
  uint32_t nameLength = zf::GetU16(header.data() + zf::local::NameLength);
  uint32_t nameAndExtra = nameLength + zf::GetU16(header.data() + zf::local::ExtraLength);
  std::vector<unsigned char> variable(nameAndExtra);
  if (!ReadBytes(source, entry.localStart + zf::local::FixedSize, variable))
    return EncryptSourceEnded;
  uint32_t flags = zf::GetU16(header.data() + zf::local::Flags) | FlagEncrypted;
  uint64_t encryptedSize = entry.compressedSize + zf::EncryptionHeaderSize;
  zf::PutU16(header.data() + zf::local::Flags, flags);
  // Sizes in a ZIP64 block grow there; the layout has checked that the blocks hold them.
  if (!SetCompressedSize(header.data() + zf::local::CompressedSize,
                         LocalZip64Marks(header.data()).uncompressedSize,
                         variable.data() + nameLength, nameAndExtra - nameLength, encryptedSize))
    return ResultNumber(BadArchive);
  if (!output.Write(header.data(), header.size()) ||
      !output.Write(variable.data(), variable.size()))
    return EncryptCannotOpen;

  CryptKeys keys;
  unsigned char encryptionHeader[zf::EncryptionHeaderSize];
  if (!MakeEncryptionHeader(keys, password, entry.crc, encryptionHeader) ||
      !output.Write(encryptionHeader, sizeof encryptionHeader))
    return EncryptCannotOpen;
  uint64_t dataStart = entry.localStart + zf::local::FixedSize + nameAndExtra;
  int32_t encoded = EncodeData(source, dataStart, entry.compressedSize, keys, output);
  if (encoded != 0) return encoded;

  uint64_t directoryPosition = output.Position();
  std::vector<unsigned char> record(layout.directory.begin() + entry.recordOffset,
                                    layout.directory.begin() + entry.recordOffset +
                                        entry.recordLength);
  zf::PutU16(record.data() + zf::central::Flags,
             zf::GetU16(record.data() + zf::central::Flags) | FlagEncrypted);
  size_t recordName = zf::GetU16(record.data() + zf::central::NameLength);
  if (!SetCompressedSize(record.data() + zf::central::CompressedSize,
                         CentralZip64Marks(record.data()).uncompressedSize,
                         record.data() + zf::central::FixedSize + recordName,
                         zf::GetU16(record.data() + zf::central::ExtraLength), encryptedSize))
    return ResultNumber(BadArchive);
  EndFigures figures;
  figures.entryCount = 1;
  figures.directorySize = entry.recordLength;
  figures.directoryOffset = directoryPosition - layout.offsetBias;
  figures.commentLength = static_cast<uint32_t>(layout.endRecord.size() - zf::endrecord::FixedSize);
  figures.keepZip64 = layout.hasZip64Record;
  unsigned char end[MaxEndRecordsSize];
  size_t endLength = FillEndRecords(figures, end);
  if (!output.Write(record.data(), record.size()) || !output.Write(end, endLength) ||
      !output.Write(layout.endRecord.data() + zf::endrecord::FixedSize, figures.commentLength))
    return EncryptCannotOpen;
  return 0;
}

// EncryptArchive, with the system's error number of a step that failed in `cause`.
int32_t EncryptInto(const std::string& sourcePath, const std::string& destinationPath,
                    const char* password, int& cause) {
  ScopedStream source{platform::OpenRead(sourcePath)};
  if (source.stream == nullptr) {
    cause = platform::LastErrorNumber();
    return EncryptCannotOpen;
  }
  ArchiveReplacement output(destinationPath);
  if (!output.IsOpen()) {
    cause = output.SystemError();
    return EncryptCannotOpen;
  }

  ArchiveLayout layout;
  ArchiveResult read = ReadArchiveLayout(source.stream, &layout);
  if (read == IoError) {
    cause = platform::LastErrorNumber();
    return EncryptReadFailed;
  }
  if (read != Ok || layout.entries.size() != 1) return ResultNumber(BadArchive);
  const EntrySpan& entry = layout.entries[0];
  const unsigned char* record = layout.directory.data() + entry.recordOffset;
  // Either record may say so: the central one is what readers go by.
  uint32_t flags = entry.localFlags | zf::GetU16(record + zf::central::Flags);
  if ((flags & (FlagEncrypted | FlagDataDescriptor)) != 0 ||
      (!layout.hasZip64Record && EndsLikeZip64Locator(record, entry.recordLength)))
    return ResultNumber(BadArchive);

  int32_t written = WriteEncrypted(source.stream, layout, password == nullptr ? "" : password,
                                   output);
  if (written == EncryptReadFailed) cause = platform::LastErrorNumber();
  if (written == 0 && output.Commit()) return 0;
  if (written == 0 || written == EncryptCannotOpen) cause = output.SystemError();
  return written != 0 ? written : EncryptCannotOpen;
}

}  // namespace

int32_t EncryptArchive(const std::string& sourcePath, const std::string& destinationPath,
                       const char* password, int* systemError) {
  int cause = 0;
  const int32_t result = EncryptInto(sourcePath, destinationPath, password, cause);
  if (systemError != nullptr)
    *systemError = result == EncryptCannotOpen || result == EncryptReadFailed ? cause : 0;
  return result;
}

}  // namespace kolvane
