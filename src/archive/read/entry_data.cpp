// The current entry's data: local header check, password test, then a stack of stages as
// bytes are delivered: the entry's section of the file, decryption, the method's decoder,
// and the running CRC-32. Compressed bytes move in blocks of 16 KiB through one buffer;
// decoded bytes go straight into the caller's buffer.
//
// A fast decoder that meets damage hands over to the reference decoder, which decodes the
// entry again from its start: the bytes delivered and the result reported are the reference
// decoder's, whichever decoder served the sound part.
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "archive/aes/aes_format.h"
#include "archive/codec/method_registry.h"
#include "archive/read/aes_decryption.h"
#include "archive/read/archive_reader.h"
#include "archive/read/crypt_keys.h"
#include "archive/read/directory_index.h"
#include "archive/read/entry_checksum.h"
#include "archive/read/entry_source.h"
#include "archive/read/reader_internal.h"
#include "archive/method_support.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

using readerdetail::ReadExactAt;

namespace {
constexpr uint32_t ReadBufferSize = 16384;
}

struct EntryReadState {
  explicit EntryReadState(uint32_t expectedCrc) : checksum(expectedCrc) {}
  std::unique_ptr<unsigned char[]> readBuffer;
  std::unique_ptr<EntrySource> source;  // the compressed bytes, decrypted
  std::unique_ptr<codec::EntryDecoder> decoder;
  uint32_t method = MethodStored;
  codec::DecoderSetup decoderSetup;
  codec::CodecBuffers window;  // input: compressed bytes read and not yet consumed
  EntryChecksum checksum;
  bool checkCrc = true;             // false where the format stores no CRC-32 (AES, version 2)
  AesDecryption* aes = nullptr;     // the source, for an AES-encrypted entry
  uint64_t uncompressedSize = 0;
  uint64_t uncompressedLeft = 0;
  bool endedEarly = false;  // the data ended before uncompressedSize bytes were delivered
  // Where the data descriptor stands and how many bytes lie before the next record, for an
  // entry whose local header defers its CRC-32 to one (0 bytes: no descriptor to check).
  FILE* archive = nullptr;
  uint64_t descriptorPosition = 0;
  uint64_t descriptorRoom = 0;
};

namespace {

struct LocalHeader {
  uint32_t flags = 0;
  uint32_t dosTime = 0;
  uint32_t crc = 0;
  uint64_t dataPosition = 0;  // absolute
};

// The sizes a local header gives: its 32-bit fields, or the values of its ZIP64 block where
// they hold all ones.
ArchiveResult LocalSizes(ArchiveReader* reader, uint64_t position, const unsigned char* fixed,
                         Zip64Fields* sizes) {
  using namespace zipformat;
  sizes->compressedSize = GetU32(fixed + local::CompressedSize);
  sizes->uncompressedSize = GetU32(fixed + local::UncompressedSize);
  Zip64Marks marks = LocalZip64Marks(fixed);
  size_t extraLength = GetU16(fixed + local::ExtraLength);
  if (!marks.Any() || extraLength == 0) return Ok;
  std::unique_ptr<unsigned char[]> extra(new (std::nothrow) unsigned char[extraLength]);
  if (!extra) return IoError;
  uint64_t extraPosition = position + local::FixedSize + GetU16(fixed + local::NameLength);
  if (readerdetail::ReadSmallAt(reader->archiveFile, &reader->window, extraPosition, extra.get(),
                               extraLength) != Ok)
    return IoError;
  return ApplyZip64Block(extra.get(), extraLength, marks, sizes);
}

// Compares the local header with the central record. Bit 3 of the local flags means the
// CRC-32 and sizes follow the data, so the header's copies are not compared.
ArchiveResult CheckLocalHeader(ArchiveReader* reader, LocalHeader* header) {
  using namespace zipformat;
  const EntryInfo& info = reader->currentInfo;
  uint64_t position = reader->prefixLength + reader->currentLocalHeaderOffset;
  unsigned char fixed[local::FixedSize];
  if (readerdetail::ReadSmallAt(reader->archiveFile, &reader->window, position, fixed,
                               sizeof fixed) != Ok)
    return IoError;
  if (GetU32(fixed + local::Signature) != LocalHeaderSignature) return BadArchive;
  uint32_t method = GetU16(fixed + local::Method);
  if (method != info.compressionMethod) return BadArchive;
  if (method != aes::MethodAes && !CanReadMethod(method)) return UnsupportedMethod;
  header->flags = GetU16(fixed + local::Flags);
  header->dosTime = GetU16(fixed + local::DosTime);
  header->crc = GetU32(fixed + local::Crc);
  if ((header->flags & FlagDataDescriptor) == 0) {
    Zip64Fields sizes;
    if (LocalSizes(reader, position, fixed, &sizes) != Ok ||
        header->crc != info.crc || sizes.compressedSize != info.compressedSize ||
        sizes.uncompressedSize != info.uncompressedSize)
      return BadArchive;
  }
  if (GetU16(fixed + local::NameLength) != info.nameLength) return BadArchive;
  header->dataPosition = position + local::FixedSize + GetU16(fixed + local::NameLength) +
                         GetU16(fixed + local::ExtraLength);
  return Ok;
}

// Decodes the 12-byte encryption header and tests its last byte. Writers that put the CRC-32
// after the data (flag bit 3) check against the high byte of the DOS time instead.
// On Ok, *keys are ready for the first data byte.
ArchiveResult TestPassword(FILE* archive, const LocalHeader& header, const char* password,
                           CryptKeys* keys) {
  unsigned char encryptionHeader[zipformat::EncryptionHeaderSize];
  if (ReadExactAt(archive, header.dataPosition, encryptionHeader, sizeof encryptionHeader) !=
      Ok)
    return HeaderReadError;
  keys->InitKeys(password);
  uint8_t last = 0;
  for (unsigned char byte : encryptionHeader) last = keys->DecodeByte(byte);
  uint32_t check = (header.flags & FlagDataDescriptor) ? (header.dosTime >> 8) : (header.crc >> 24);
  return last == (check & 0xff) ? Ok : WrongPassword;
}

// Where the current entry's data must end (see DirectoryIndex::DataLimit).
bool EntryDataLimit(const ArchiveReader* reader, uint64_t* limit) {
  if (reader->singleEntries) {
    *limit = reader->entryDataLimit;
    return true;
  }
  return reader->index != nullptr && reader->currentIndex < reader->index->Count() &&
         reader->index->DataLimit(reader->currentIndex, limit) == Ok;
}

// An entry's data must end before the next entry's local header, or before the directory
// when no header follows: data that reaches into them is another entry's or the directory's
// bytes read again, as a zip bomb's overlapping entries are.
bool DataFitsItsRange(const ArchiveReader* reader, const LocalHeader& header) {
  uint64_t limit = 0;
  if (!EntryDataLimit(reader, &limit)) return false;
  if (limit > UINT64_MAX - reader->prefixLength) return false;
  const uint64_t end = reader->prefixLength + limit;
  return header.dataPosition <= end && reader->currentInfo.compressedSize <= end - header.dataPosition;
}

void ReleaseState(EntryReadState* state) { delete state; }

// An AES-encrypted entry (method 99): the real method and the key strength come from its
// extra block, the central record's, as every other field that readers go by.
ArchiveResult OpenAesEntry(ArchiveReader* reader, const LocalHeader& header,
                           const char* password, EntryReadState* state) {
  const EntryInfo& info = reader->currentInfo;
  if ((info.flags & FlagEncrypted) == 0) return BadArchive;
  std::unique_ptr<unsigned char[]> extra(new (std::nothrow) unsigned char[info.extraLength + 1]);
  if (!extra) return InternalError;
  if (readerdetail::ReadEntryRecord(reader, nullptr, nullptr, nullptr, 0, extra.get(),
                                    info.extraLength, nullptr, 0) != Ok)
    return BadArchive;
  aes::ExtraInfo aesInfo;
  switch (aes::ReadExtra(extra.get(), info.extraLength, &aesInfo)) {
    case aes::ExtraStatus::Found: break;
    case aes::ExtraStatus::Unknown: return EncryptionUnavailable;
    default: return BadArchive;
  }
  if (aesInfo.method == aes::MethodAes) return BadArchive;
  if (!CanReadMethod(aesInfo.method)) return UnsupportedMethod;
  std::unique_ptr<aes::EntryDecryption> decryption(new (std::nothrow) aes::EntryDecryption);
  if (!decryption) return InternalError;
  const ArchiveResult opened = decryption->Open(reader->archiveFile, header.dataPosition,
                                                info.compressedSize, aesInfo.strength, password);
  if (opened != Ok) return opened;
  auto* source = new (std::nothrow) AesDecryption(reader->archiveFile, std::move(decryption));
  if (source == nullptr) return InternalError;
  state->source.reset(source);
  state->aes = source;
  state->method = aesInfo.method;
  state->checkCrc = aesInfo.version == aes::VersionAe1;
  return Ok;
}

}  // namespace

ArchiveResult OpenCurrentEntry(ArchiveReader* reader, const char* password) {
  if (reader == nullptr || !reader->currentValid) return ParameterError;
  if (reader->openEntry != nullptr) CloseCurrentEntry(reader);
  ++reader->entryGeneration;

  if ((reader->currentInfo.versionNeeded & 0xff) > zipformat::HighestVersionRead)
    return UnsupportedMethod;
  LocalHeader header;
  const ArchiveResult checked = CheckLocalHeader(reader, &header);
  if (checked == UnsupportedMethod) return UnsupportedMethod;
  if (checked != Ok || !DataFitsItsRange(reader, header)) return BadArchive;

  const EntryInfo& info = reader->currentInfo;
  std::unique_ptr<EntryReadState> state(new (std::nothrow) EntryReadState(info.crc));
  if (!state) return InternalError;
  state->readBuffer.reset(new (std::nothrow) unsigned char[ReadBufferSize]);
  if (!state->readBuffer) return InternalError;
  state->method = info.compressionMethod;
  state->uncompressedSize = info.uncompressedSize;
  state->uncompressedLeft = info.uncompressedSize;
  if ((header.flags & FlagDataDescriptor) != 0) {
    const uint64_t dataEnd = header.dataPosition + info.compressedSize;
    uint64_t limit = 0;  // DataFitsItsRange found it
    EntryDataLimit(reader, &limit);
    limit += reader->prefixLength;
    state->archive = reader->archiveFile;
    state->descriptorPosition = dataEnd;
    state->descriptorRoom = limit - dataEnd;  // DataFitsItsRange: dataEnd <= limit
  }

  uint64_t dataPosition = header.dataPosition;
  uint64_t dataSize = info.compressedSize;
  CryptKeys keys;
  const bool encrypted = (info.flags & FlagEncrypted) != 0;
  if (info.compressionMethod == aes::MethodAes) {
    const ArchiveResult result = OpenAesEntry(reader, header, password, state.get());
    if (result != Ok) return result;
  } else if (encrypted) {
    if (password == nullptr || *password == '\0') return NoPassword;
    if (info.compressedSize < zipformat::EncryptionHeaderSize) return BadArchive;
    ArchiveResult result = TestPassword(reader->archiveFile, header, password, &keys);
    if (result != Ok) return result;
    dataPosition += zipformat::EncryptionHeaderSize;
    dataSize -= zipformat::EncryptionHeaderSize;
  }
  if (!state->source)
    state->source.reset(new (std::nothrow) FileSection(reader->archiveFile, dataPosition, dataSize,
                                                       &reader->window));
  if (!state->source) return InternalError;
  if (encrypted && state->aes == nullptr) {
    state->source.reset(new (std::nothrow) TraditionalDecryption(std::move(state->source), keys));
    if (!state->source) return InternalError;
  }

  state->decoderSetup.uncompressedSize = info.uncompressedSize;
  state->decoderSetup.flags = info.flags;
  state->decoder = codec::MakeDecoder(state->method, state->decoderSetup);
  if (!state->decoder) return InternalError;
  reader->openEntry = state.release();
  return Ok;
}

namespace {

// Refills the input window with the next block of compressed bytes.
ArchiveResult FillInput(EntryReadState* state) {
  uint32_t count = 0;
  const ArchiveResult result = state->source->Read(state->readBuffer.get(), ReadBufferSize, &count);
  if (result != Ok) return result;
  state->window.in = state->readBuffer.get();
  state->window.inLeft = count;
  return Ok;
}

// One decoder call on the window, at the input's end once the source has no more. A call
// that neither consumes nor produces cannot be repeated to any effect: at the end of the
// input the data is cut short, before it the decoder is stuck on damaged data.
codec::DecodeStatus DecodeWindow(EntryReadState* state) {
  codec::CodecBuffers& window = state->window;
  const uint32_t inBefore = window.inLeft;
  const uint32_t outBefore = window.outLeft;
  const bool inputEnds = state->source->Left() == 0;
  codec::DecodeStatus status = state->decoder->Decode(&window, inputEnds);
  if (status == codec::DecodeStatus::Progress && window.inLeft == inBefore &&
      window.outLeft == outBefore)
    status = inputEnds ? codec::DecodeStatus::Truncated : codec::DecodeStatus::DataError;
  return status;
}

// The result for a decode that stopped without the stream's end.
ArchiveResult DecodeFailure(codec::DecodeStatus status) {
  switch (status) {
    case codec::DecodeStatus::OutOfMemory: return OutOfMemory;
    case codec::DecodeStatus::Truncated: return DataCutShort;
    default: return DamagedData;
  }
}

// Starts the entry's data again on the reference decoder and decodes, unseen, the `skip`
// bytes that earlier calls delivered. Ok, or the failure that stops the reference decoder
// short of them.
ArchiveResult RestartWithReference(EntryReadState* state, uint64_t skip) {
  state->decoderSetup.reference = true;
  state->decoder = codec::MakeDecoder(state->method, state->decoderSetup);
  if (!state->decoder) return InternalError;
  state->source->Rewind();
  state->window.inLeft = 0;
  unsigned char discard[4096];
  while (skip > 0) {
    if (state->window.inLeft == 0 && state->source->Left() > 0) {
      ArchiveResult result = FillInput(state);
      if (result != Ok) return result;
    }
    state->window.out = discard;
    state->window.outLeft =
        skip < sizeof discard ? static_cast<uint32_t>(skip) : uint32_t{sizeof discard};
    uint32_t asked = state->window.outLeft;
    codec::DecodeStatus status = DecodeWindow(state);
    skip -= asked - state->window.outLeft;
    if (status != codec::DecodeStatus::Progress && skip > 0) return DecodeFailure(status);
    if (status != codec::DecodeStatus::Progress) break;  // the next call reports the same again
  }
  return Ok;
}

void Deliver(EntryReadState* state, const unsigned char* bytes, uint32_t count,
             uint32_t* delivered) {
  state->checksum.Add(bytes, count);
  state->uncompressedLeft -= count;
  *delivered += count;
}

}  // namespace

int32_t ReadCurrentEntry(ArchiveReader* reader, void* buffer, uint32_t length) {
  if (reader == nullptr || reader->openEntry == nullptr) return ResultNumber(ParameterError);
  EntryReadState* state = reader->openEntry;
  if (length > 0 && buffer == nullptr) return ResultNumber(ParameterError);
  if (state->endedEarly) return ResultNumber(BadArchive);

  uint32_t room = length < state->uncompressedLeft ? length
                                                   : static_cast<uint32_t>(state->uncompressedLeft);
  if (room > INT32_MAX) room = INT32_MAX;  // the count must fit the signed result
  const uint32_t crcBefore = state->checksum.Running();
  const uint64_t leftBefore = state->uncompressedLeft;
  codec::CodecBuffers& stream = state->window;
  stream.out = static_cast<unsigned char*>(buffer);
  stream.outLeft = room;
  uint32_t delivered = 0;

  while (stream.outLeft > 0) {
    if (stream.inLeft == 0 && state->source->Left() > 0) {
      ArchiveResult result = FillInput(state);
      if (result != Ok) return ResultNumber(result);
    }
    unsigned char* produced = stream.out;
    codec::DecodeStatus status = DecodeWindow(state);
    if (status == codec::DecodeStatus::NeedsReference) {
      // This call starts again on the reference decoder, from where the last call ended.
      ArchiveResult restarted =
          RestartWithReference(state, state->uncompressedSize - leftBefore);
      if (restarted != Ok) return ResultNumber(restarted);
      state->checksum.Restore(crcBefore);
      state->uncompressedLeft = leftBefore;
      stream.out = static_cast<unsigned char*>(buffer);
      stream.outLeft = room;
      delivered = 0;
      continue;
    }
    Deliver(state, produced, static_cast<uint32_t>(stream.out - produced), &delivered);
    if (status == codec::DecodeStatus::StreamEnd) {
      // A stream that ends short of the recorded size is as damaged as a short file: this
      // call's bytes are delivered, and a call that has none reports the damage.
      if (state->uncompressedLeft > 0) {
        state->endedEarly = true;
        if (delivered == 0) return ResultNumber(BadArchive);
      }
      return static_cast<int32_t>(delivered);
    }
    if (status != codec::DecodeStatus::Progress) return ResultNumber(DecodeFailure(status));
  }
  return static_cast<int32_t>(delivered);
}

namespace {

// The CRC-32 of the data descriptor, with or without its optional signature, against the
// central record's (which the data matched). A descriptor that is not there at all, or is cut
// short by the next record, is not held against the entry: only one that says otherwise is.
bool DescriptorAgrees(const EntryReadState& state) {
  if (state.descriptorRoom < 4) return true;
  unsigned char bytes[8] = {};
  const size_t length = state.descriptorRoom < sizeof bytes ? 4 : sizeof bytes;
  if (ReadExactAt(state.archive, state.descriptorPosition, bytes, length) != Ok) return true;
  const uint32_t expected = state.checksum.Expected();
  if (zipformat::GetU32(bytes) == expected) return true;
  return length == sizeof bytes && zipformat::GetU32(bytes) == zipformat::DataDescriptorSignature &&
         zipformat::GetU32(bytes + 4) == expected;
}

}  // namespace

ArchiveResult CloseCurrentEntry(ArchiveReader* reader) {
  if (reader == nullptr) return ParameterError;
  ++reader->entryGeneration;
  if (reader->openEntry == nullptr) return ParameterError;
  EntryReadState* state = reader->openEntry;
  ArchiveResult result = Ok;
  if (state->uncompressedLeft == 0) {
    // Bytes changed in the file since OpenCurrentEntry checked them are reported here.
    if (state->aes != nullptr && !state->aes->Authentic())
      result = AuthenticationFailed;
    else if (state->checkCrc && (!state->checksum.Matches() || !DescriptorAgrees(*state)))
      result = CrcError;
  }
  ReleaseState(state);
  reader->openEntry = nullptr;
  return result;
}

}  // namespace kolvane
