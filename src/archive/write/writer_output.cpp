// The writer's way to the file and the records built whole before they are written.
#include "archive/write/writer_output.h"

#include "archive/write/archive_writer.h"
#include "archive/extra_field.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

bool ArchiveWriter::WriteArchiveBytes(const void* bytes, size_t count) {
  if (count == 0) return true;
  if (!platform::WriteStream(archiveFile_, bytes, count)) return false;
  filePosition_ += count;
  if (filePosition_ > furthestPosition_) furthestPosition_ = filePosition_;
  return true;
}

bool ArchiveWriter::FlushOutputBuffer() {
  if (aesCipher_) {
    if (!aesCipher_->Encrypt(outputBuffer_, bufferedCount_)) {
      bufferedCount_ = 0;
      return false;
    }
  } else if (entryEncrypted_) {
    for (uint32_t i = 0; i < bufferedCount_; ++i)
      outputBuffer_[i] = cipher_.EncodeByte(outputBuffer_[i]);
  }
  bool written = WriteArchiveBytes(outputBuffer_, bufferedCount_);
  bufferedCount_ = 0;
  return written;
}

bool ArchiveWriter::SeekArchive(uint64_t position) {
  if (!platform::SeekStream(archiveFile_, position)) {
    positionLost_ = true;
    return false;
  }
  filePosition_ = position;
  return true;
}

void ArchiveWriter::FillLocalHeader(unsigned char* header) const {
  zf::PutU32(header + zf::local::Signature, zf::LocalHeaderSignature);
  zf::PutU16(header + zf::local::VersionNeeded,
             localZip64_ ? VersionNeededWithZip64(entryVersionNeeded_)
                               : entryVersionNeeded_);
  zf::PutU16(header + zf::local::Flags, entryFlags_);
  zf::PutU16(header + zf::local::Method, RecordMethod());
  zf::PutU16(header + zf::local::DosTime, dosDateTime_ & 0xffff);
  zf::PutU16(header + zf::local::DosDate, dosDateTime_ >> 16);
  zf::PutU32(header + zf::local::Crc, 0);  // CRC-32 and sizes are completed by CloseEntry
  // Sizes in a local ZIP64 block are marked here.
  uint32_t sizes = localZip64_ ? zf::zip64::Marker32 : 0;
  zf::PutU32(header + zf::local::CompressedSize, sizes);
  zf::PutU32(header + zf::local::UncompressedSize, sizes);
  zf::PutU16(header + zf::local::NameLength, entryNameLength_);
  zf::PutU16(header + zf::local::ExtraLength, entryExtraLength_);
}

uint32_t ArchiveWriter::RecordMethod() const {
  return aesCipher_ ? aes::MethodAes : static_cast<uint32_t>(entryMethod_);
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
