#include "archive/write/writer_output.h"

#include "archive/write/archive_writer.h"
#include "archive/extra_field.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

bool WriteArchiveBytes(ArchiveWriter* writer, const void* bytes, size_t count) {
  if (count == 0) return true;
  if (!platform::WriteStream(writer->archiveFile, bytes, count)) return false;
  writer->filePosition += count;
  if (writer->filePosition > writer->furthestPosition) writer->furthestPosition = writer->filePosition;
  return true;
}

bool FlushOutputBuffer(ArchiveWriter* writer) {
  if (writer->aesCipher) {
    if (!writer->aesCipher->Encrypt(writer->outputBuffer, writer->bufferedCount)) {
      writer->bufferedCount = 0;
      return false;
    }
  } else if (writer->entryEncrypted) {
    for (uint32_t i = 0; i < writer->bufferedCount; ++i)
      writer->outputBuffer[i] = writer->cipher.EncodeByte(writer->outputBuffer[i]);
  }
  bool written = WriteArchiveBytes(writer, writer->outputBuffer, writer->bufferedCount);
  writer->bufferedCount = 0;
  return written;
}

bool SeekArchive(ArchiveWriter* writer, uint64_t position) {
  if (!platform::SeekStream(writer->archiveFile, position)) {
    writer->positionLost = true;
    return false;
  }
  writer->filePosition = position;
  return true;
}

void FillLocalHeader(const ArchiveWriter& writer, unsigned char* header) {
  zf::PutU32(header + zf::local::Signature, zf::LocalHeaderSignature);
  zf::PutU16(header + zf::local::VersionNeeded,
             writer.localZip64 ? VersionNeededWithZip64(writer.entryVersionNeeded)
                               : writer.entryVersionNeeded);
  zf::PutU16(header + zf::local::Flags, writer.entryFlags);
  zf::PutU16(header + zf::local::Method, RecordMethod(writer));
  zf::PutU16(header + zf::local::DosTime, writer.dosDateTime & 0xffff);
  zf::PutU16(header + zf::local::DosDate, writer.dosDateTime >> 16);
  zf::PutU32(header + zf::local::Crc, 0);  // CRC-32 and sizes are completed by CloseEntry
  // Sizes in a local ZIP64 block are marked here.
  uint32_t sizes = writer.localZip64 ? zf::zip64::Marker32 : 0;
  zf::PutU32(header + zf::local::CompressedSize, sizes);
  zf::PutU32(header + zf::local::UncompressedSize, sizes);
  zf::PutU16(header + zf::local::NameLength, writer.entryNameLength);
  zf::PutU16(header + zf::local::ExtraLength, writer.entryExtraLength);
}

uint32_t RecordMethod(const ArchiveWriter& writer) {
  return writer.aesCipher ? aes::MethodAes : static_cast<uint32_t>(writer.entryMethod);
}

void FillLocalZip64Block(uint64_t uncompressedSize, uint64_t compressedSize, unsigned char* block) {
  zf::PutU16(block, ExtraZip64);
  zf::PutU16(block + 2, LocalZip64BlockSize - ExtraBlockHeaderSize);
  zf::PutU64(block + 4, uncompressedSize);
  zf::PutU64(block + 12, compressedSize);
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* text, size_t length, size_t i) {
  unsigned char lead = text[i];
  size_t count;
  uint32_t codePoint;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) { count = 2; codePoint = lead & 0x1f; }
  else if (lead >= 0xe0 && lead <= 0xef) { count = 3; codePoint = lead & 0x0f; }
  else if (lead >= 0xf0 && lead <= 0xf4) { count = 4; codePoint = lead & 0x07; }
  else return 0;
  if (length - i < count) return 0;
  for (size_t k = 1; k < count; ++k) {
    if ((text[i + k] & 0xc0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (text[i + k] & 0x3f);
  }
  bool overlong = (count == 3 && codePoint < 0x800) || (count == 4 && codePoint < 0x10000);
  bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
  if (overlong || surrogate || codePoint > 0x10ffff) return 0;
  return count;
}

// 1: ASCII only, 2: well-formed UTF-8 with non-ASCII characters, 0: not UTF-8.
int ClassifyText(const char* text, size_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int kind = 1;
  for (size_t i = 0; i < length;) {
    size_t step = Utf8SequenceLength(bytes, length, i);
    if (step == 0) return 0;
    if (step > 1) kind = 2;
    i += step;
  }
  return kind;
}

}  // namespace

bool IsUtf8Text(const char* name, size_t nameLength, const char* comment, size_t commentLength) {
  int nameKind = ClassifyText(name, nameLength);
  int commentKind = ClassifyText(comment, commentLength);
  return nameKind != 0 && commentKind != 0 && (nameKind == 2 || commentKind == 2);
}

}  // namespace kolvane
