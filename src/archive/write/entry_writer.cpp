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

namespace {

// Remembers the first failure of the open entry; the entry can then only be rolled back.
ArchiveResult FailEntry(ArchiveWriter* writer, ArchiveResult result) {
  if (writer->entryFailure == Ok) writer->entryFailure = result;
  return result;
}

// True when the open entry, with `moreOutput` further bytes of data, its central record and
// the end record still fit in the archive.
bool EntryFits(const ArchiveWriter& writer, uint64_t moreOutput = 0) {
  uint64_t descriptor = writer.entryDescribedAfter ? zf::SignedDescriptorSize : 0;
  if (writer.aesCipher) descriptor += aes::AuthenticationCodeSize;  // it ends the data
  uint64_t entryEnd = writer.localHeaderOffset + zf::local::FixedSize + writer.entryNameLength +
                      writer.entryExtraLength + writer.entryOutputSize + descriptor + moreOutput;
  uint64_t archiveEnd = entryEnd + writer.directory.size + writer.centralRecordSize +
                        zf::endrecord::FixedSize;
  return writer.entryInputSize <= writer.sizeLimit && archiveEnd <= writer.sizeLimit;
}

void FillCentralRecord(const ArchiveWriter& writer, uint32_t internalAttributes,
                       uint32_t externalAttributes, const char* name, uint32_t nameLength,
                       const char* comment, uint32_t commentLength,
                       const EntryHostFields& host, unsigned char* record) {
  zf::PutU32(record + zf::central::Signature, zf::CentralRecordSignature);
  bool utf8 = (writer.entryFlags & FlagUtf8Text) != 0;
  uint32_t madeBy = utf8 ? zf::VersionMadeByNtfs : zf::VersionMadeBy;
  if (host.versionMadeBy != 0) madeBy = host.versionMadeBy;
  zf::PutU16(record + zf::central::VersionMadeBy, madeBy);
  zf::PutU16(record + zf::central::VersionNeeded, writer.entryVersionNeeded);
  zf::PutU16(record + zf::central::Flags, writer.entryFlags);
  zf::PutU16(record + zf::central::Method, RecordMethod(writer));
  zf::PutU16(record + zf::central::DosTime, writer.dosDateTime & 0xffff);
  zf::PutU16(record + zf::central::DosDate, writer.dosDateTime >> 16);
  zf::PutU32(record + zf::central::Crc, 0);  // completed by CloseEntry
  zf::PutU32(record + zf::central::CompressedSize, 0);
  zf::PutU32(record + zf::central::UncompressedSize, 0);
  zf::PutU16(record + zf::central::NameLength, nameLength);
  const uint32_t aesLength = writer.aesCipher ? aes::ExtraBlockSize : 0;
  zf::PutU16(record + zf::central::ExtraLength, host.extraLength + aesLength);
  zf::PutU16(record + zf::central::CommentLength, commentLength);
  zf::PutU16(record + zf::central::DiskNumberStart, 0);
  zf::PutU16(record + zf::central::InternalAttributes, internalAttributes & 0xffff);
  zf::PutU32(record + zf::central::ExternalAttributes, externalAttributes);
  zf::PutU32(record + zf::central::LocalHeaderOffset, 0);  // completed by CloseEntry
  unsigned char* after = record + zf::central::FixedSize;
  memcpy(after, name, nameLength);
  after += nameLength;
  if (host.extraLength > 0) memcpy(after, host.extra, host.extraLength);
  after += host.extraLength;
  if (writer.aesCipher) aes::FillExtra(writer.aesInfo, after);
  after += aesLength;
  if (commentLength > 0) memcpy(after, comment, commentLength);
}

// Makes room in the output buffer; false when the write to the file failed.
bool EnsureOutputRoom(ArchiveWriter* writer) {
  return writer->bufferedCount < WriterBufferSize || FlushOutputBuffer(writer);
}

bool EncoderActive(const ArchiveWriter& writer) {
  return writer.encoder != nullptr && writer.encoder->Active();
}

// One encoder call into the free part of the output buffer.
ArchiveResult EncodeIntoBuffer(ArchiveWriter* writer, codec::CodecBuffers* io, bool finish,
                               bool* ended) {
  uint32_t room = WriterBufferSize - writer->bufferedCount;
  io->out = writer->outputBuffer + writer->bufferedCount;
  io->outLeft = room;
  ArchiveResult status = writer->encoder->Encode(io, finish, ended);
  uint32_t produced = room - io->outLeft;
  writer->bufferedCount += produced;
  writer->entryOutputSize += produced;
  return status;
}

ArchiveResult FinishEncoderStream(ArchiveWriter* writer) {
  codec::CodecBuffers io;
  for (;;) {
    if (!EnsureOutputRoom(writer)) return IoError;
    bool ended = false;
    ArchiveResult status = EncodeIntoBuffer(writer, &io, true, &ended);
    if (status != Ok) return status;
    if (ended) return Ok;
    if (!EntryFits(*writer)) return ParameterError;
  }
}

// Starts the open entry's stream on an encoder of its method, the last one when it fits.
ArchiveResult BeginEncoder(ArchiveWriter* writer, int32_t method, int32_t level) {
  if (writer->encoder == nullptr || writer->encoderMethod != method) {
    const codec::MethodCodecs* codecs = codec::FindMethod(static_cast<uint32_t>(method));
    writer->encoder = codecs->encoder();
    writer->encoderMethod = writer->encoder ? method : -1;
    if (!writer->encoder) return InternalError;
  }
  return writer->encoder->Begin(codec::EncoderSetup{level, writer->workers.get()});
}

void EndEncoder(ArchiveWriter* writer) {
  if (writer->encoder) writer->encoder->End();
}

// Sets up the open entry's encryption (flags, keys) before its local header is written.
void PrepareEncryption(ArchiveWriter* writer, const EntryEncryption* encryption) {
  writer->entryEncrypted = encryption != nullptr;
  // AES has no check byte: its entries are described after their data only where the output
  // cannot seek.
  const bool aes = writer->entryEncrypted && encryption->aes;
  writer->entryDescribedAfter =
      writer->streamed || (writer->entryEncrypted && !aes && !encryption->crcKnown);
  // Readers take the check byte of an entry described after its data from the DOS time,
  // so only an entry described in its local header uses the CRC-32 given.
  writer->entryCrcExpected =
      writer->entryEncrypted && !aes && encryption->crcKnown && !writer->entryDescribedAfter;
  writer->expectedCrc = writer->entryCrcExpected ? encryption->crc : 0;
  if (writer->entryEncrypted) writer->entryFlags |= FlagEncrypted;
  if (writer->entryDescribedAfter) writer->entryFlags |= FlagDataDescriptor;
}

// The encryption header, right after the local header; it counts as compressed data.
bool WriteEncryptionHeader(ArchiveWriter* writer, const char* password) {
  // Without the CRC-32 the check byte is the DOS time's high byte, put where the CRC's is.
  uint32_t check = writer->entryCrcExpected ? writer->expectedCrc : (writer->dosDateTime & 0xffff) << 16;
  unsigned char header[zf::EncryptionHeaderSize];
  if (!MakeEncryptionHeader(writer->cipher, password, check, header)) return false;
  writer->entryOutputSize = sizeof header;
  return WriteArchiveBytes(writer, header, sizeof header);
}

// Starts the AES encryption of the entry: its salt and verifier go to `head`, to be written
// after the local header. EncryptionUnavailable in a build without the primitives.
ArchiveResult BeginAes(ArchiveWriter* writer, const EntryEncryption& encryption,
                       uint64_t expectedSize, unsigned char* head, size_t* headLength) {
  if (!platform::crypto::Available()) return EncryptionUnavailable;
  writer->aesCipher.reset(new (std::nothrow) aes::EntryEncryption);
  if (!writer->aesCipher) return InternalError;
  writer->aesInfo.strength = encryption.strength;
  writer->aesInfo.method = static_cast<uint16_t>(writer->entryMethod);
  writer->aesInfo.version = expectedSize != UnknownEntrySize && expectedSize >= AesSmallEntry
                                ? aes::VersionAe1
                                : aes::VersionAe2;
  if (!writer->aesCipher->Begin(encryption.password, encryption.strength, head, headLength)) {
    writer->aesCipher.reset();
    return InternalError;
  }
  return Ok;
}

// The authentication code after the encrypted data, which it counts in. AE-2 records a
// CRC-32 of 0 from here on.
bool FinishAes(ArchiveWriter* writer) {
  unsigned char code[aes::AuthenticationCodeSize];
  if (!writer->aesCipher->Finish(code) || !WriteArchiveBytes(writer, code, sizeof code))
    return false;
  writer->entryOutputSize += sizeof code;
  if (writer->aesInfo.version == aes::VersionAe2) writer->runningCrc = 0;
  return true;
}

// Forgets the open entry's encryption, the keys included.
void EndEncryption(ArchiveWriter* writer) {
  writer->aesCipher.reset();
  platform::WipeSecret(&writer->cipher, sizeof writer->cipher);
  writer->entryEncrypted = false;
  writer->entryDescribedAfter = false;
  writer->entryCrcExpected = false;
}

// Forgets the open entry's bytes: the next entry or the central directory overwrites them.
ArchiveResult RollBackEntry(ArchiveWriter* writer) {
  writer->bufferedCount = 0;
  return SeekArchive(writer, writer->localHeaderOffset) ? Ok : IoError;
}

}  // namespace

uint32_t DeflateOptionFlags(int32_t level) {
  if (level == 8 || level == 9) return 2;  // maximum compression
  if (level == 2) return 4;                // fast
  if (level == 1) return 6;                // super fast
  return 0;                                // normal
}

ArchiveResult OpenNewEntry(ArchiveWriter* writer, const char* name, const EntryTime& time,
                           uint32_t internalAttributes, uint32_t externalAttributes,
                           const char* comment, int32_t method, int32_t level) {
  return OpenNewEntry(writer, name, time, internalAttributes, externalAttributes, comment,
                      method, level, EntryHostFields{});
}

ArchiveResult OpenNewEntry(ArchiveWriter* writer, const char* name, const EntryTime& time,
                           uint32_t internalAttributes, uint32_t externalAttributes,
                           const char* comment, int32_t method, int32_t level,
                           const EntryHostFields& host) {
  if (writer == nullptr || name == nullptr) return ParameterError;
  if (host.extraLength > 0 && host.extra == nullptr) return ParameterError;
  const EntryEncryption* encryption = host.encryption;
  if (encryption != nullptr && (encryption->password == nullptr || *encryption->password == '\0'))
    return ParameterError;
  // A method this project never writes is a caller's mistake; one it writes where the
  // build has the library is missing from this build.
  const codec::MethodCodecs* codecs =
      method >= 0 ? codec::FindMethod(static_cast<uint32_t>(method)) : nullptr;
  if (codecs == nullptr || !codecs->ours) return ParameterError;
  if (!CanWriteMethod(codecs->number)) return UnsupportedMethod;
  if (writer->entryOpen) {
    ArchiveResult closed = CloseEntry(writer);
    if (closed != Ok) return closed;
  }

  // The bytes the archive holds: the code page's when it holds name and comment, else UTF-8.
  const EntryTextForm stored = StoreEntryText(name, comment != nullptr ? comment : "");
  name = stored.name.c_str();
  comment = stored.comment.c_str();
  size_t nameLength = stored.name.size();
  size_t commentLength = stored.comment.size();
  if (writer->positionLost) return IoError;
  if (nameLength > MaxFieldLength || commentLength > MaxFieldLength) return ParameterError;
  // Data known to reach 4 GiB has its sizes in a ZIP64 block of the local header.
  const bool localZip64 =
      host.expectedSize != UnknownEntrySize && host.expectedSize >= zf::zip64::Marker32;
  const uint32_t localZip64Length = localZip64 ? LocalZip64BlockSize : 0;
  const bool aesEncrypted = encryption != nullptr && encryption->aes;
  const uint32_t aesLength = aesEncrypted ? aes::ExtraBlockSize : 0;
  if (host.extraLength > MaxFieldLength - localZip64Length - aesLength) return ParameterError;

  writer->entryNameLength = static_cast<uint32_t>(nameLength);
  writer->localZip64 = localZip64;
  writer->entryExtraLength = host.extraLength + localZip64Length + aesLength;
  writer->centralRecordSize =
      zf::central::FixedSize +
      static_cast<uint32_t>(nameLength + host.extraLength + aesLength + commentLength);
  writer->localHeaderOffset = writer->filePosition;
  writer->entryInputSize = 0;
  writer->entryOutputSize = 0;
  writer->entryFailure = Ok;
  if (!EntryFits(*writer)) return ParameterError;

  writer->entryMethod = method;
  writer->entryVersionNeeded = codecs->versionNeeded;
  writer->entryFlags = method == static_cast<int32_t>(MethodDeflated) ? DeflateOptionFlags(level)
                       : method == static_cast<int32_t>(MethodLzma)   ? FlagLzmaEndMarker
                                                                      : 0;
  if (stored.utf8) writer->entryFlags |= FlagUtf8Text;
  writer->dosDateTime = EntryTimeToDosDate(time);
  PrepareEncryption(writer, encryption);
  writer->runningCrc = 0;
  writer->bufferedCount = 0;
  unsigned char aesHead[aes::MaxSaltSize + aes::VerifierSize];
  size_t aesHeadLength = 0;
  if (aesEncrypted) {
    ArchiveResult begun = BeginAes(writer, *encryption, host.expectedSize, aesHead, &aesHeadLength);
    if (begun != Ok) {
      EndEncryption(writer);
      return begun;
    }
    if (writer->entryVersionNeeded < aes::VersionNeeded)
      writer->entryVersionNeeded = aes::VersionNeeded;
  }

  writer->centralRecord.reset(new (std::nothrow) unsigned char[writer->centralRecordSize]);
  if (!writer->centralRecord) {
    EndEncryption(writer);
    return InternalError;
  }
  FillCentralRecord(*writer, internalAttributes, externalAttributes, name,
                    static_cast<uint32_t>(nameLength), comment,
                    static_cast<uint32_t>(commentLength), host, writer->centralRecord.get());

  if (method != static_cast<int32_t>(MethodStored)) {
    ArchiveResult status = BeginEncoder(writer, method, level);
    if (status != Ok) {
      EndEncryption(writer);
      writer->centralRecord.reset();
      return status;
    }
  }

  unsigned char header[zf::local::FixedSize];
  FillLocalHeader(*writer, header);
  unsigned char zip64Block[LocalZip64BlockSize];
  FillLocalZip64Block(0, 0, zip64Block);
  unsigned char aesBlock[aes::ExtraBlockSize];
  if (aesEncrypted) aes::FillExtra(writer->aesInfo, aesBlock);
  if (aesEncrypted) writer->entryOutputSize = aesHeadLength;  // counts as compressed data
  if (!WriteArchiveBytes(writer, header, sizeof header) ||
      !WriteArchiveBytes(writer, name, nameLength) ||
      (localZip64 && !WriteArchiveBytes(writer, zip64Block, sizeof zip64Block)) ||
      (host.extraLength > 0 && !WriteArchiveBytes(writer, host.extra, host.extraLength)) ||
      (aesEncrypted && !WriteArchiveBytes(writer, aesBlock, sizeof aesBlock)) ||
      (aesEncrypted && !WriteArchiveBytes(writer, aesHead, aesHeadLength)) ||
      (encryption != nullptr && !aesEncrypted &&
       !WriteEncryptionHeader(writer, encryption->password))) {
    EndEncryption(writer);
    EndEncoder(writer);
    writer->centralRecord.reset();
    RollBackEntry(writer);
    return IoError;
  }
  writer->entryOpen = true;
  return Ok;
}

ArchiveResult WriteEntryData(ArchiveWriter* writer, const void* bytes, uint32_t length) {
  if (writer == nullptr || !writer->entryOpen) return ParameterError;
  if (bytes == nullptr && length > 0) return ParameterError;
  if (writer->entryFailure != Ok) return writer->entryFailure;
  if (writer->entryInputSize + length > writer->sizeLimit) return FailEntry(writer, ParameterError);
  if (length == 0) return Ok;

  const unsigned char* input = static_cast<const unsigned char*>(bytes);
  writer->runningCrc = codec::Crc32(writer->runningCrc, input, length);
  writer->entryInputSize += length;

  if (writer->entryMethod != static_cast<int32_t>(MethodStored)) {
    codec::CodecBuffers io;
    io.in = input;
    io.inLeft = length;
    while (io.inLeft > 0) {
      if (!EnsureOutputRoom(writer)) return FailEntry(writer, IoError);
      bool ended = false;
      ArchiveResult status = EncodeIntoBuffer(writer, &io, false, &ended);
      if (status != Ok) return FailEntry(writer, status);
      if (!EntryFits(*writer)) return FailEntry(writer, ParameterError);
    }
    return Ok;
  }

  // Stored data is as long as its input: refuse it before any of it is written.
  if (!EntryFits(*writer, length)) return FailEntry(writer, ParameterError);
  while (length > 0) {
    if (!EnsureOutputRoom(writer)) return FailEntry(writer, IoError);
    uint32_t count = WriterBufferSize - writer->bufferedCount;
    if (count > length) count = length;
    memcpy(writer->outputBuffer + writer->bufferedCount, input, count);
    writer->bufferedCount += count;
    writer->entryOutputSize += count;
    input += count;
    length -= count;
  }
  return Ok;
}

ArchiveResult CloseEntry(ArchiveWriter* writer) {
  if (writer == nullptr || !writer->entryOpen) return ParameterError;
  ArchiveResult result = writer->entryFailure;

  if (EncoderActive(*writer)) {
    if (result == Ok) result = FinishEncoderStream(writer);
    EndEncoder(writer);
  }
  if (result == Ok && !EntryFits(*writer)) result = ParameterError;
  if (result == Ok && !FlushOutputBuffer(writer)) result = IoError;
  // Data that changed since the caller took its CRC-32 would fail the password check.
  if (result == Ok && writer->entryCrcExpected && writer->runningCrc != writer->expectedCrc)
    result = CrcError;
  if (result == Ok && writer->aesCipher && !FinishAes(writer)) result = IoError;
  if (result == Ok) result = CompleteHeaders(writer);
  if (result == Ok)
    result = AppendToDirectory(&writer->directory, writer->centralRecord.get(),
                               writer->centralRecordSize);

  if (result == Ok) {
    writer->entriesWritten += 1;
  } else {
    RollBackEntry(writer);
  }
  writer->centralRecord.reset();
  writer->entryOpen = false;
  writer->entryFailure = Ok;
  EndEncryption(writer);
  return result;
}

uint32_t DataCrc(uint32_t crc, const void* bytes, size_t length) {
  return codec::Crc32(crc, bytes, length);
}

ArchiveResult CloseEntryUnlessLarger(ArchiveWriter* writer, bool* larger) {
  *larger = false;
  if (writer == nullptr || !writer->entryOpen) return ParameterError;
  if (writer->streamed) return CloseEntry(writer);  // what is written stays written
  // An encrypted entry's output holds its encryption header, which a stored copy holds too.
  // (The authentication code of AES comes later, and in both.)
  const uint64_t overhead =
      writer->aesCipher ? aes::SaltSize(writer->aesInfo.strength) + aes::VerifierSize
      : writer->entryEncrypted ? zf::EncryptionHeaderSize
                               : 0;
  if (EncoderActive(*writer)) {
    if (writer->entryFailure == Ok) {
      ArchiveResult finished = FinishEncoderStream(writer);
      if (finished != Ok) FailEntry(writer, finished);
    }
    EndEncoder(writer);
    if (writer->entryFailure == Ok && writer->entryOutputSize > writer->entryInputSize + overhead) {
      writer->centralRecord.reset();
      writer->entryOpen = false;
      EndEncryption(writer);
      *larger = true;
      return RollBackEntry(writer);
    }
  }
  return CloseEntry(writer);  // the encoder's stream, if any, is finished already
}

void UseWorkers(ArchiveWriter* writer, std::shared_ptr<codec::WorkerPool> workers) {
  if (writer != nullptr && !writer->entryOpen) writer->workers = std::move(workers);
}

void ExpectEntryData(ArchiveWriter* writer, std::shared_ptr<const codec::PreparedStream> prepared) {
  if (writer != nullptr && writer->entryOpen && writer->entryInputSize == 0 &&
      EncoderActive(*writer))
    writer->encoder->Expect(std::move(prepared));
}

uint64_t EntriesWritten(const ArchiveWriter* writer) {
  return writer != nullptr ? writer->entriesWritten : 0;
}

}  // namespace kolvane
