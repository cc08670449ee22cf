/*
 * Streams an archive that holds one plain entry from its source into an ArchiveReplacement,
 * encrypting the entry's data on the way. EncryptArchive wraps EncryptInto, which opens both ends,
 * reads the layout and refuses what cannot be converted before WriteEncrypted writes anything.
 * WriteEncrypted then emits the parts strictly in file order, since the directory offset is only
 * known once the data is out. One CryptKeys object runs through the encryption header and all the
 * data, so neither may be skipped or reordered. The destination changes only at the final Commit.
 */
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

constexpr size_t DataBlockSize = 1 << 16;

// Encodes `length` bytes of the source at `offset` into the output.
ArchiveResult EncodeData(FILE* source, uint64_t offset, uint64_t length, CryptKeys& keys,
                         ArchiveReplacement& output) {
  std::vector<unsigned char> block(DataBlockSize);
  while (length > 0) {
    size_t want = length < DataBlockSize ? static_cast<size_t>(length) : DataBlockSize;
    // A read may return less than asked, so offset and length advance by what came: 100,000 bytes
    // take at least two rounds, 65,536 and then 34,464.
    int64_t got = platform::ReadAt(source, offset, block.data(), want);
    if (got < 0) return IoError;
    // The source ended with bytes still owed; without this return the loop would never finish.
    if (got == 0) return DataCutShort;
    // Each byte advances the keys, so bytes must pass exactly once and in order; block boundaries
    // do not affect the result.
    for (int64_t i = 0; i < got; ++i) block[i] = keys.EncodeByte(block[i]);
    if (!output.Write(block.data(), static_cast<size_t>(got))) return WriteFailed;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return Ok;
}

// The vector's size sets how much is read; anything short of it counts as failure.
bool ReadBytes(FILE* source, uint64_t offset, std::vector<unsigned char>& bytes) {
  return platform::ReadAt(source, offset, bytes.data(), bytes.size()) ==
         static_cast<int64_t>(bytes.size());
}

// Relies on the checks in EncryptInto: exactly one entry, not encrypted, no data descriptor.
// Committing the output is left to the caller.
ArchiveResult WriteEncrypted(FILE* source, const ArchiveLayout& layout, const char* password,
                             ArchiveReplacement& output) {
  const EntrySpan& entry = layout.entries[0];
  // The central record's local header offset is not rewritten below, so the local header must land
  // where it stood in the source.
  if (!output.Copy(source, 0, layout.prefixEnd)) return WriteFailed;

  std::vector<unsigned char> header(zf::local::FixedSize);
  if (!ReadBytes(source, entry.localStart, header)) return DataCutShort;
  uint32_t nameLength = zf::GetU16(header.data() + zf::local::NameLength);
  uint32_t nameAndExtra = nameLength + zf::GetU16(header.data() + zf::local::ExtraLength);
  std::vector<unsigned char> variable(nameAndExtra);
  if (!ReadBytes(source, entry.localStart + zf::local::FixedSize, variable))
    return DataCutShort;
  uint32_t flags = zf::GetU16(header.data() + zf::local::Flags) | FlagEncrypted;
  // The encryption header counts as compressed data: 1,000 stored bytes become 1,012. The
  // uncompressed size stays as it was.
  uint64_t encryptedSize = entry.compressedSize + zf::EncryptionHeaderSize;
  zf::PutU16(header.data() + zf::local::Flags, flags);
  // Sizes in a ZIP64 block grow there; the layout has checked that the blocks hold them.
  if (!SetCompressedSize(header.data() + zf::local::CompressedSize,
                         LocalZip64Marks(header.data()).uncompressedSize,
                         variable.data() + nameLength, nameAndExtra - nameLength, encryptedSize))
    return BadArchive;
  if (!output.Write(header.data(), header.size()) ||
      !output.Write(variable.data(), variable.size()))
    return WriteFailed;

  CryptKeys keys;
  unsigned char encryptionHeader[zf::EncryptionHeaderSize];
  // Leaves the keys advanced past the header, which is the state the first data byte must be
  // encoded with.
  if (!MakeEncryptionHeader(keys, password, entry.crc, encryptionHeader) ||
      !output.Write(encryptionHeader, sizeof encryptionHeader))
    return WriteFailed;
  uint64_t dataStart = entry.localStart + zf::local::FixedSize + nameAndExtra;
  const ArchiveResult encoded =
      EncodeData(source, dataStart, entry.compressedSize, keys, output);
  if (encoded != Ok) return encoded;

  uint64_t directoryPosition = output.Position();
  std::vector<unsigned char> record(layout.directory.begin() + entry.recordOffset,
                                    layout.directory.begin() + entry.recordOffset +
                                        entry.recordLength);
  zf::PutU16(record.data() + zf::central::Flags,
             zf::GetU16(record.data() + zf::central::Flags) | FlagEncrypted);
  // The central record has its own name and extra lengths, which may differ from the local
  // header's.
  size_t recordName = zf::GetU16(record.data() + zf::central::NameLength);
  if (!SetCompressedSize(record.data() + zf::central::CompressedSize,
                         CentralZip64Marks(record.data()).uncompressedSize,
                         record.data() + zf::central::FixedSize + recordName,
                         zf::GetU16(record.data() + zf::central::ExtraLength), encryptedSize))
    return BadArchive;
  EndFigures figures;
  figures.entryCount = 1;
  figures.directorySize = entry.recordLength;
  // Stored offsets leave out the bias: a directory at position 1,500 with a bias of 500 is
  // recorded at 1,000.
  figures.directoryOffset = directoryPosition - layout.offsetBias;
  // What follows the fixed 22 bytes is the archive comment, so a 30-byte end record carries 8
  // bytes of it.
  figures.commentLength = static_cast<uint32_t>(layout.endRecord.size() - zf::endrecord::FixedSize);
  figures.keepZip64 = layout.hasZip64Record;
  unsigned char end[MaxEndRecordsSize];
  size_t endLength = FillEndRecords(figures, end);
  if (!output.Write(record.data(), record.size()) || !output.Write(end, endLength) ||
      !output.Write(layout.endRecord.data() + zf::endrecord::FixedSize, figures.commentLength))
    return WriteFailed;
  return Ok;
}

// EncryptArchive, with the system's error number of a step that failed in `cause`.
ArchiveResult EncryptInto(const std::string& sourcePath, const std::string& destinationPath,
                          const char* password, int& cause) {
  ScopedStream source{platform::OpenRead(sourcePath)};
  if (source.stream == nullptr) {
    cause = platform::LastErrorNumber();
    return IoError;
  }
  ArchiveReplacement output(destinationPath);
  if (!output.IsOpen()) {
    cause = output.SystemError();
    return WriteFailed;
  }

  ArchiveLayout layout;
  ArchiveResult read = ReadArchiveLayout(source.stream, &layout);
  if (read == IoError) {
    cause = platform::LastErrorNumber();
    return IoError;
  }
  // Also guards the entries[0] accesses here and in WriteEncrypted.
  if (read != Ok || layout.entries.size() != 1) return BadArchive;
  const EntrySpan& entry = layout.entries[0];
  const unsigned char* record = layout.directory.data() + entry.recordOffset;
  // Either record may say so: the central one is what readers go by.
  uint32_t flags = entry.localFlags | zf::GetU16(record + zf::central::Flags);
  // Encrypted data would be encoded a second time, and a descriptor behind the data would not be
  // carried over. Without ZIP64 records the central record sits directly before the end record,
  // where a locator would be looked for.
  if ((flags & (FlagEncrypted | FlagDataDescriptor)) != 0 ||
      (!layout.hasZip64Record && EndsLikeZip64Locator(record, entry.recordLength)))
    return BadArchive;

  const ArchiveResult written =
      WriteEncrypted(source.stream, layout, password == nullptr ? "" : password, output);
  if (written == IoError) cause = platform::LastErrorNumber();
  // A failed Commit is reported as WriteFailed, although every byte had been written.
  if (written == Ok && output.Commit()) return Ok;
  if (written == Ok || written == WriteFailed) cause = output.SystemError();
  return written != Ok ? written : WriteFailed;
}

}  // namespace

ArchiveResult EncryptArchive(const std::string& sourcePath, const std::string& destinationPath,
                             const char* password, int* systemError) {
  int cause = 0;
  const ArchiveResult result = EncryptInto(sourcePath, destinationPath, password, cause);
  if (systemError != nullptr)
    *systemError = result == IoError || result == WriteFailed ? cause : 0;
  return result;
}

}  // namespace kolvane
