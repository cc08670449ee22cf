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
  if (!platform::WriteStream(archiveFile_, bytes, count)) {
    if (systemError_ == 0) systemError_ = platform::LastErrorNumber();
    return false;
  }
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
    if (systemError_ == 0) systemError_ = platform::LastErrorNumber();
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
  // The size leaves out the block's own header: 20 - 4 = 16, the two sizes.
  zf::PutU16(block + 2, LocalZip64BlockSize - ExtraBlockHeaderSize);
  // Uncompressed size first, the reverse of the order of the two fields in the local header.
  zf::PutU64(block + 4, uncompressedSize);
  zf::PutU64(block + 12, compressedSize);
}

}  // namespace kolvane
