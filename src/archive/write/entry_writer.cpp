// One entry of an archive being written: local header, data through the method's encoder (or
// copied for stored entries) into the output buffer, then the seek back that completes the
// local header, and the central record added to the directory.
#include <cstring>
#include <new>

#include "archive/codec/crc32.h"
#include "archive/codec/method_registry.h"
#include "archive/write/archive_writer.h"
#include "archive/write/writer_output.h"
#include "archive/method_support.h"
#include "archive/stored_text.h"
#include "archive/zip_format.h"
#include "platform/platform.h"
#include "platform/system_crypto.h"

namespace kolvane {

namespace zf = zipformat;

// Remembers the first failure of the open entry; the entry can then only be rolled back.
ArchiveResult ArchiveWriter::FailEntry(ArchiveResult result) {
  if (entryFailure_ == Ok) entryFailure_ = result;
  return result;
}

// True when the open entry, with `moreOutput` further bytes of data, its central record and
// the end record still fit in the archive.
bool ArchiveWriter::EntryFits(uint64_t moreOutput) const {
  uint64_t descriptor = entryDescribedAfter_ ? zf::SignedDescriptorSize : 0;
  if (aesCipher_) descriptor += aes::AuthenticationCodeSize;  // it ends the data
  uint64_t entryEnd = localHeaderOffset_ + zf::local::FixedSize + entryNameLength_ +
                      entryExtraLength_ + entryOutputSize_ + descriptor + moreOutput;
  uint64_t archiveEnd = entryEnd + directory_.size + centralRecordSize_ +
                        zf::endrecord::FixedSize;
  return entryInputSize_ <= sizeLimit_ && archiveEnd <= sizeLimit_;
}

void ArchiveWriter::FillCentralRecord(const NewEntry& entry, const char* name,
                                      uint32_t nameLength, const char* comment,
                                      uint32_t commentLength, unsigned char* record) const {
  zf::PutU32(record + zf::central::Signature, zf::CentralRecordSignature);
  bool utf8 = (entryFlags_ & FlagUtf8Text) != 0;
  uint32_t madeBy = utf8 ? zf::VersionMadeByNtfs : zf::VersionMadeBy;
  if (entry.versionMadeBy != 0) madeBy = entry.versionMadeBy;
  zf::PutU16(record + zf::central::VersionMadeBy, madeBy);
  zf::PutU16(record + zf::central::VersionNeeded, entryVersionNeeded_);
  zf::PutU16(record + zf::central::Flags, entryFlags_);
  zf::PutU16(record + zf::central::Method, RecordMethod());
  zf::PutU16(record + zf::central::DosTime, dosDateTime_ & 0xffff);
  zf::PutU16(record + zf::central::DosDate, dosDateTime_ >> 16);
  zf::PutU32(record + zf::central::Crc, 0);  // completed by CloseEntry
  zf::PutU32(record + zf::central::CompressedSize, 0);
  zf::PutU32(record + zf::central::UncompressedSize, 0);
  zf::PutU16(record + zf::central::NameLength, nameLength);
  const uint32_t aesLength = aesCipher_ ? aes::ExtraBlockSize : 0;
  zf::PutU16(record + zf::central::ExtraLength, entry.extraLength + aesLength);
  zf::PutU16(record + zf::central::CommentLength, commentLength);
  zf::PutU16(record + zf::central::DiskNumberStart, 0);
  zf::PutU16(record + zf::central::InternalAttributes, entry.internalAttributes & 0xffff);
  zf::PutU32(record + zf::central::ExternalAttributes, entry.externalAttributes);
  zf::PutU32(record + zf::central::LocalHeaderOffset, 0);  // completed by CloseEntry
  unsigned char* after = record + zf::central::FixedSize;
  memcpy(after, name, nameLength);
  after += nameLength;
  if (entry.extraLength > 0) memcpy(after, entry.extra, entry.extraLength);
  after += entry.extraLength;
  if (aesCipher_) aes::FillExtra(aesInfo_, after);
  after += aesLength;
  if (commentLength > 0) memcpy(after, comment, commentLength);
}

// Makes room in the output buffer; false when the write to the file failed.
bool ArchiveWriter::EnsureOutputRoom() {
  return bufferedCount_ < WriterBufferSize || FlushOutputBuffer();
}

bool ArchiveWriter::EncoderActive() const {
  return encoder_ != nullptr && encoder_->Active();
}

// One encoder call into the free part of the output buffer.
ArchiveResult ArchiveWriter::EncodeIntoBuffer(codec::CodecBuffers* io, bool finish,
                                              bool* ended) {
  uint32_t room = WriterBufferSize - bufferedCount_;
  io->out = outputBuffer_ + bufferedCount_;
  io->outLeft = room;
  ArchiveResult status = encoder_->Encode(io, finish, ended);
  uint32_t produced = room - io->outLeft;
  bufferedCount_ += produced;
  entryOutputSize_ += produced;
  return status;
}

ArchiveResult ArchiveWriter::FinishEncoderStream() {
  codec::CodecBuffers io;
  for (;;) {
    if (!EnsureOutputRoom()) return IoError;
    bool ended = false;
    ArchiveResult status = EncodeIntoBuffer(&io, true, &ended);
    if (status != Ok) return status;
    if (ended) return Ok;
    if (!EntryFits()) return ParameterError;
  }
}

// Starts the open entry's stream on an encoder of its method, the last one when it fits.
ArchiveResult ArchiveWriter::BeginEncoder(int32_t method, int32_t level) {
  if (encoder_ == nullptr || encoderMethod_ != method) {
    const codec::MethodCodecs* codecs = codec::FindMethod(static_cast<uint32_t>(method));
    encoder_ = codecs->encoder();
    encoderMethod_ = encoder_ ? method : -1;
    if (!encoder_) return InternalError;
  }
  return encoder_->Begin(codec::EncoderSetup{level, workers_.get()});
}

void ArchiveWriter::EndEncoder() {
  if (encoder_) encoder_->End();
}

// Sets up the open entry's encryption (flags, keys) before its local header is written.
void ArchiveWriter::PrepareEncryption(const EntryEncryption* encryption) {
  entryEncrypted_ = encryption != nullptr;
  // AES has no check byte: its entries are described after their data only where the output
  // cannot seek.
  const bool aes = entryEncrypted_ && encryption->aes;
  entryDescribedAfter_ =
      streamed_ || (entryEncrypted_ && !aes && !encryption->crcKnown);
  // Readers take the check byte of an entry described after its data from the DOS time,
  // so only an entry described in its local header uses the CRC-32 given.
  entryCrcExpected_ =
      entryEncrypted_ && !aes && encryption->crcKnown && !entryDescribedAfter_;
  expectedCrc_ = entryCrcExpected_ ? encryption->crc : 0;
  if (entryEncrypted_) entryFlags_ |= FlagEncrypted;
  if (entryDescribedAfter_) entryFlags_ |= FlagDataDescriptor;
}

// The encryption header, right after the local header; it counts as compressed data.
bool ArchiveWriter::WriteEncryptionHeader(const char* password) {
  // Without the CRC-32 the check byte is the DOS time's high byte, put where the CRC's is.
  uint32_t check = entryCrcExpected_ ? expectedCrc_ : (dosDateTime_ & 0xffff) << 16;
  unsigned char header[zf::EncryptionHeaderSize];
  if (!MakeEncryptionHeader(cipher_, password, check, header)) return false;
  entryOutputSize_ = sizeof header;
  return WriteArchiveBytes(header, sizeof header);
}

// Starts the AES encryption of the entry: its salt and verifier go to `head`, to be written
// after the local header. EncryptionUnavailable in a build without the primitives.
ArchiveResult ArchiveWriter::BeginAes(const EntryEncryption& encryption, uint64_t expectedSize,
                                      unsigned char* head, size_t* headLength) {
  if (!platform::crypto::Available()) return EncryptionUnavailable;
  aesCipher_.reset(new (std::nothrow) aes::EntryEncryption);
  if (!aesCipher_) return InternalError;
  aesInfo_.strength = encryption.strength;
  aesInfo_.method = static_cast<uint16_t>(entryMethod_);
  aesInfo_.version = expectedSize != UnknownEntrySize && expectedSize >= AesSmallEntry
                 ? aes::VersionAe1
                 : aes::VersionAe2;
  if (!aesCipher_->Begin(encryption.password, encryption.strength, head, headLength)) {
    aesCipher_.reset();
    return InternalError;
  }
  return Ok;
}

// The authentication code after the encrypted data, which it counts in. AE-2 records a
// CRC-32 of 0 from here on.
bool ArchiveWriter::FinishAes() {
  unsigned char code[aes::AuthenticationCodeSize];
  if (!aesCipher_->Finish(code) || !WriteArchiveBytes(code, sizeof code))
    return false;
  entryOutputSize_ += sizeof code;
  if (aesInfo_.version == aes::VersionAe2) runningCrc_ = 0;
  return true;
}

// Forgets the open entry's encryption, the keys included.
void ArchiveWriter::EndEncryption() {
  aesCipher_.reset();
  platform::WipeSecret(&cipher_, sizeof cipher_);
  entryEncrypted_ = false;
  entryDescribedAfter_ = false;
  entryCrcExpected_ = false;
}

// Forgets the open entry's bytes: the next entry or the central directory overwrites them.
ArchiveResult ArchiveWriter::RollBackEntry() {
  bufferedCount_ = 0;
  return SeekArchive(localHeaderOffset_) ? Ok : IoError;
}

uint32_t DeflateOptionFlags(int32_t level) {
  if (level == 8 || level == 9) return 2;  // maximum compression
  if (level == 2) return 4;                // fast
  if (level == 1) return 6;                // super fast
  return 0;                                // normal
}

ArchiveResult ArchiveWriter::OpenEntry(const NewEntry& entry) {
  const char* name = entry.name;
  const int32_t method = entry.method;
  const int32_t level = entry.level;
  if (name == nullptr) return ParameterError;
  if (entry.extraLength > 0 && entry.extra == nullptr) return ParameterError;
  const EntryEncryption* encryption = entry.encryption;
  if (encryption != nullptr && (encryption->password == nullptr || *encryption->password == '\0'))
    return ParameterError;
  // A method this project never writes is a caller's mistake; one it writes where the
  // build has the library is missing from this build.
  const codec::MethodCodecs* codecs =
      method >= 0 ? codec::FindMethod(static_cast<uint32_t>(method)) : nullptr;
  if (codecs == nullptr || !codecs->ours) return ParameterError;
  if (!CanWriteMethod(codecs->number)) return UnsupportedMethod;
  if (entryOpen_) {
    ArchiveResult closed = CloseEntry();
    if (closed != Ok) return closed;
  }

  // The bytes the archive holds: the code page's when it holds name and comment, else UTF-8.
  const EntryTextForm stored = StoreEntryText(name, entry.comment != nullptr ? entry.comment : "");
  name = stored.name.c_str();
  const char* comment = stored.comment.c_str();
  size_t nameLength = stored.name.size();
  size_t commentLength = stored.comment.size();
  if (positionLost_) return IoError;
  if (nameLength > MaxFieldLength || commentLength > MaxFieldLength) return ParameterError;
  // Data known to reach 4 GiB has its sizes in a ZIP64 block of the local header.
  const bool localZip64 =
      entry.expectedSize != UnknownEntrySize && entry.expectedSize >= zf::zip64::Marker32;
  const uint32_t localZip64Length = localZip64 ? LocalZip64BlockSize : 0;
  const bool aesEncrypted = encryption != nullptr && encryption->aes;
  const uint32_t aesLength = aesEncrypted ? aes::ExtraBlockSize : 0;
  if (entry.extraLength > MaxFieldLength - localZip64Length - aesLength) return ParameterError;

  entryNameLength_ = static_cast<uint32_t>(nameLength);
  localZip64_ = localZip64;
  entryExtraLength_ = entry.extraLength + localZip64Length + aesLength;
  centralRecordSize_ =
      zf::central::FixedSize +
      static_cast<uint32_t>(nameLength + entry.extraLength + aesLength + commentLength);
  localHeaderOffset_ = filePosition_;
  entryInputSize_ = 0;
  entryOutputSize_ = 0;
  entryFailure_ = Ok;
  if (!EntryFits()) return ParameterError;

  entryMethod_ = method;
  entryVersionNeeded_ = codecs->versionNeeded;
  entryFlags_ = method == static_cast<int32_t>(MethodDeflated) ? DeflateOptionFlags(level)
                       : method == static_cast<int32_t>(MethodLzma)   ? FlagLzmaEndMarker
                                                                      : 0;
  if (stored.utf8) entryFlags_ |= FlagUtf8Text;
  dosDateTime_ = EntryTimeToDosDate(entry.time);
  PrepareEncryption(encryption);
  runningCrc_ = 0;
  bufferedCount_ = 0;
  unsigned char aesHead[aes::MaxSaltSize + aes::VerifierSize];
  size_t aesHeadLength = 0;
  if (aesEncrypted) {
    ArchiveResult begun = BeginAes(*encryption, entry.expectedSize, aesHead, &aesHeadLength);
    if (begun != Ok) {
      EndEncryption();
      return begun;
    }
    if (entryVersionNeeded_ < aes::VersionNeeded)
      entryVersionNeeded_ = aes::VersionNeeded;
  }

  centralRecord_.reset(new (std::nothrow) unsigned char[centralRecordSize_]);
  if (!centralRecord_) {
    EndEncryption();
    return InternalError;
  }
  FillCentralRecord(entry, name, static_cast<uint32_t>(nameLength), comment,
                    static_cast<uint32_t>(commentLength), centralRecord_.get());

  if (method != static_cast<int32_t>(MethodStored)) {
    ArchiveResult status = BeginEncoder(method, level);
    if (status != Ok) {
      EndEncryption();
      centralRecord_.reset();
      return status;
    }
  }

  unsigned char header[zf::local::FixedSize];
  FillLocalHeader(header);
  unsigned char zip64Block[LocalZip64BlockSize];
  FillLocalZip64Block(0, 0, zip64Block);
  unsigned char aesBlock[aes::ExtraBlockSize];
  if (aesEncrypted) aes::FillExtra(aesInfo_, aesBlock);
  if (aesEncrypted) entryOutputSize_ = aesHeadLength;  // counts as compressed data
  if (!WriteArchiveBytes(header, sizeof header) ||
      !WriteArchiveBytes(name, nameLength) ||
      (localZip64 && !WriteArchiveBytes(zip64Block, sizeof zip64Block)) ||
      (entry.extraLength > 0 && !WriteArchiveBytes(entry.extra, entry.extraLength)) ||
      (aesEncrypted && !WriteArchiveBytes(aesBlock, sizeof aesBlock)) ||
      (aesEncrypted && !WriteArchiveBytes(aesHead, aesHeadLength)) ||
      (encryption != nullptr && !aesEncrypted &&
       !WriteEncryptionHeader(encryption->password))) {
    EndEncryption();
    EndEncoder();
    centralRecord_.reset();
    RollBackEntry();
    return IoError;
  }
  entryOpen_ = true;
  return Ok;
}

ArchiveResult ArchiveWriter::WriteEntryData(const void* bytes, uint32_t length) {
  if (!entryOpen_) return ParameterError;
  if (bytes == nullptr && length > 0) return ParameterError;
  if (entryFailure_ != Ok) return entryFailure_;
  if (entryInputSize_ + length > sizeLimit_) return FailEntry(ParameterError);
  if (length == 0) return Ok;

  const unsigned char* input = static_cast<const unsigned char*>(bytes);
  runningCrc_ = codec::Crc32(runningCrc_, input, length);
  entryInputSize_ += length;

  if (entryMethod_ != static_cast<int32_t>(MethodStored)) {
    codec::CodecBuffers io;
    io.in = input;
    io.inLeft = length;
    while (io.inLeft > 0) {
      if (!EnsureOutputRoom()) return FailEntry(IoError);
      bool ended = false;
      ArchiveResult status = EncodeIntoBuffer(&io, false, &ended);
      if (status != Ok) return FailEntry(status);
      if (!EntryFits()) return FailEntry(ParameterError);
    }
    return Ok;
  }

  // Stored data is as long as its input: refuse it before any of it is written.
  if (!EntryFits(length)) return FailEntry(ParameterError);
  while (length > 0) {
    if (!EnsureOutputRoom()) return FailEntry(IoError);
    uint32_t count = WriterBufferSize - bufferedCount_;
    if (count > length) count = length;
    memcpy(outputBuffer_ + bufferedCount_, input, count);
    bufferedCount_ += count;
    entryOutputSize_ += count;
    input += count;
    length -= count;
  }
  return Ok;
}

ArchiveResult ArchiveWriter::CloseEntry() {
  if (!entryOpen_) return ParameterError;
  ArchiveResult result = entryFailure_;

  if (EncoderActive()) {
    if (result == Ok) result = FinishEncoderStream();
    EndEncoder();
  }
  if (result == Ok && !EntryFits()) result = ParameterError;
  if (result == Ok && !FlushOutputBuffer()) result = IoError;
  // Data that changed since the caller took its CRC-32 would fail the password check.
  if (result == Ok && entryCrcExpected_ && runningCrc_ != expectedCrc_)
    result = CrcError;
  if (result == Ok && aesCipher_ && !FinishAes()) result = IoError;
  if (result == Ok) result = CompleteHeaders();
  if (result == Ok)
    result = AppendToDirectory(&directory_, centralRecord_.get(),
                               centralRecordSize_);

  if (result == Ok) {
    entriesWritten_ += 1;
  } else {
    RollBackEntry();
  }
  centralRecord_.reset();
  entryOpen_ = false;
  entryFailure_ = Ok;
  EndEncryption();
  return result;
}

uint32_t DataCrc(uint32_t crc, const void* bytes, size_t length) {
  return codec::Crc32(crc, bytes, length);
}

ArchiveResult ArchiveWriter::CloseEntryUnlessLarger(bool* larger) {
  *larger = false;
  if (!entryOpen_) return ParameterError;
  if (streamed_) return CloseEntry();  // what is written stays written
  // An encrypted entry's output holds its encryption header, which a stored copy holds too.
  // (The authentication code of AES comes later, and in both.)
  const uint64_t overhead =
      aesCipher_ ? aes::SaltSize(aesInfo_.strength) + aes::VerifierSize
      : entryEncrypted_ ? zf::EncryptionHeaderSize
                               : 0;
  if (EncoderActive()) {
    if (entryFailure_ == Ok) {
      ArchiveResult finished = FinishEncoderStream();
      if (finished != Ok) FailEntry(finished);
    }
    EndEncoder();
    if (entryFailure_ == Ok && entryOutputSize_ > entryInputSize_ + overhead) {
      centralRecord_.reset();
      entryOpen_ = false;
      EndEncryption();
      *larger = true;
      return RollBackEntry();
    }
  }
  return CloseEntry();  // the encoder's stream, if any, is finished already
}

void ArchiveWriter::UseWorkers(std::shared_ptr<codec::WorkerPool> workers) {
  if (!entryOpen_) workers_ = std::move(workers);
}

void ArchiveWriter::ExpectEntryData(std::shared_ptr<const codec::PreparedStream> prepared) {
  if (entryOpen_ && entryInputSize_ == 0 && EncoderActive()) encoder_->Expect(std::move(prepared));
}

}  // namespace kolvane
