// Writes a new ZIP archive in one forward pass: per entry a local header, the data (deflated
// or stored), then one seek back to complete the header's CRC-32 and sizes (on output that
// cannot seek, such as a pipe, a data descriptor after the data instead). Central records
// are kept in memory and written with the end record and comment at Close. An entry may be
// encrypted as it is written (see EntryEncryption), so that its plain data never reaches the
// file. Writes a data descriptor for such an entry without a known CRC-32, and for an entry of
// unknown size that outgrows 32 bits (see ArchiveWriter::NewEntry). Never throws, prints nothing.
//
// What the format cannot hold is refused with ParameterError before anything wrong reaches
// the file: an archive (and so any entry or offset) reaching 2^63 bytes, a name or comment of
// 65,536 bytes or more. Sizes, offsets and counts past the 32-bit fields go into ZIP64
// records, written only where a value does not fit, so that every archive that fits is
// written as without them. A refused or failed entry is rolled back: its bytes are
// overwritten by what follows, it is not listed, and Close still writes a valid archive of
// the entries completed before (on output that cannot seek, a failed entry fails the archive).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/aes/entry_encryption.h"
#include "archive/archive_types.h"
#include "archive/codec/entry_encoder.h"
#include "archive/codec/raw_deflater.h"
#include "archive/read/crypt_keys.h"
#include "archive/write/archive_replacement.h"
#include "archive/write/central_directory.h"
#include "platform/platform.h"

namespace kolvane {

// Bytes between the compressor and the file; the file sees the data in writes of this size.
inline constexpr uint32_t WriterBufferSize = 16384;
// The largest archive: every size and offset stays below 2^63. Values that do not fit the
// 32-bit fields go into ZIP64 records.
inline constexpr uint64_t MaxArchiveSize = 0x7fffffffffffffffull;
inline constexpr uint32_t MaxFieldLength = 0xffff;  // names and comments
// The size of an entry whose data is not known in advance (ArchiveWriter::NewEntry::expectedSize).
inline constexpr uint64_t UnknownEntrySize = UINT64_MAX;

// Traditional encryption of an entry as it is written: the 12-byte encryption header follows
// the local header, and every byte of the (compressed) data is encoded before it reaches the
// file. The header's check byte must be known before the data: the high byte of the data's
// CRC-32 when the caller has it (a first read of a file), else the high byte of the DOS time,
// and the entry then carries its CRC-32 and sizes in a data descriptor after its data
// (general purpose bit 3), as readers expect of that check byte.
//
// With `aes` set the entry is AES-encrypted instead (method 99, the real method in an extra
// block after the caller's): a random salt and the password verifier follow the local header,
// the data is encrypted in counter mode, and a 10-byte authentication code ends it. No check
// byte is needed, so crcKnown does not matter. An entry whose size is known and at least
// AesSmallEntry bytes is written as AE-1 and keeps its CRC-32 as a second check of the
// decompressed data; a smaller one, or one of unknown size, as AE-2 with a CRC-32 of 0, so
// that the CRC cannot be used to guess a short content.
inline constexpr uint64_t AesSmallEntry = 20;
struct EntryEncryption {
  const char* password = nullptr;  // non-empty; not kept after OpenEntry
  bool crcKnown = false;
  uint32_t crc = 0;  // with crcKnown: CloseEntry fails (CrcError) when the data has another
  bool aes = false;
  aes::Strength strength = aes::Strength::Aes256;
};

class ArchiveWriter {
 public:
  // What an entry about to be written is: its name and comment (may be null), time, attributes
  // and method, and what a caller may say about the host it comes from.
  //
  // method 0 (stored) or one this build encodes (CanWriteMethod; ParameterError for a number it
  // does not know, UnsupportedMethod for one that it knows but lacks); level 0-9.
  //
  // versionMadeBy: the "version made by" value (0: the writer's own rule). extra: an extra field
  // for both of its headers (up to 65,535 bytes less the name; the caller builds it, the writer
  // copies it). encryption, when set: the entry's. expectedSize: the data's size when it is
  // known in advance, such as a file's.
  //
  // ZIP64: an entry expected to hold 4 GiB or more gets a ZIP64 block in its local header, so
  // that both sizes are completed there. An entry of unknown size that grows past 4 GiB (or
  // whose compressed data does) gets flag bit 3 and a data descriptor with 8-byte sizes after
  // its data instead, its local header keeping zero sizes; the central record always holds a
  // ZIP64 block for every value that does not fit 32 bits.
  struct NewEntry {
    const char* name = nullptr;
    CalendarTime time;
    uint32_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    const char* comment = nullptr;
    int32_t method = static_cast<int32_t>(MethodDeflated);
    int32_t level = 6;
    uint32_t versionMadeBy = 0;
    const unsigned char* extra = nullptr;
    uint32_t extraLength = 0;
    const EntryEncryption* encryption = nullptr;
    uint64_t expectedSize = UnknownEntrySize;
  };

  // A new archive at `path` (a symbolic link: the file it names), through an
  // ArchiveReplacement: written to a private temporary file beside it under its rewrite lock,
  // which is held until Close renames the finished archive over it, keeping its owner, mode
  // and extended attributes. Until then the file keeps its old content, whatever happens. A
  // path that names a pipe, a device or one of the process's standard streams is written
  // through as it is (OpenDirect). nullptr when the lock or the file cannot be had.
  static ArchiveWriter* Open(const std::string& path);
  // A new archive written straight into the file at `path`, created or truncated: for a file
  // of the caller's own (a private temporary file) and for pipes and devices.
  static ArchiveWriter* OpenDirect(const std::string& path);
  // Removes what was written of the archive and frees the writer: a replacement leaves the
  // file as it was; a direct writer's file is closed as it is.
  static void Abandon(ArchiveWriter* writer);
  // Closes an entry still open, writes the central directory, the end record and the comment
  // (may be null), closes the file and frees the writer whatever the result. A comment that
  // the format cannot hold is left out (the archive is still written) and ParameterError is
  // returned. `systemError` (may be null) gets the writer's SystemError() as it stood at the
  // end.
  static ArchiveResult Close(ArchiveWriter* writer, const char* archiveComment,
                             int* systemError = nullptr);

  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Starts the entry `entry` describes, closing an entry still open first.
  ArchiveResult OpenEntry(const NewEntry& entry);
  // After a failure the entry stays open but is doomed: CloseEntry rolls it back.
  ArchiveResult WriteEntryData(const void* bytes, uint32_t length);
  ArchiveResult CloseEntry();
  // CloseEntry, except that a compressed entry whose data came out longer than its input is
  // rolled back instead (not listed; the next entry overwrites its bytes) and *larger is set,
  // so that the caller can write it again stored.
  ArchiveResult CloseEntryUnlessLarger(bool* larger);

  uint64_t EntriesWritten() const { return entriesWritten_; }
  // The archive's length so far: where the next entry begins.
  uint64_t Position() const { return filePosition_; }
  // Uncompressed bytes given to the open entry so far.
  uint64_t EntryInputSize() const { return entryInputSize_; }

  // The threads that encode the blocks of the entries opened from now on (null: the calling
  // thread alone). Ignored while an entry is open, whose stream keeps the threads it began with.
  void UseWorkers(std::shared_ptr<codec::WorkerPool> workers);
  // Offers the open entry's encoder an encoding made ahead of the data it expects (see
  // RawDeflater::Expect); ignored unless a deflated entry is open and has had no data yet.
  void ExpectEntryData(std::shared_ptr<const codec::PreparedStream> prepared);

  // Whether the file of `identity` is the one being written or one its replacement works with
  // beside the archive (temporary file, lock, journal): none of them belongs in the archive.
  bool WritesInto(const platform::FolderIdentity& identity) const;
  // Whether `path` names the file this writer writes: the one it replaces at Close, or the one
  // it writes through.
  bool WritesFile(const std::string& path) const;

  // Lowers the largest archive the writer makes (tests reach the limit this way quickly).
  void LimitArchiveSize(uint64_t limit) { sizeLimit_ = limit; }

  // The cause beside the result: the system's error number (errno, or the Windows error code)
  // of the first write, seek, truncation, flush or replacement of the archive that failed,
  // which the call reported as IoError; 0 while none has.
  int SystemError() const { return systemError_; }

 private:
  explicit ArchiveWriter(FILE* file);
  // Close's work: the entry still open, the central directory, the end records, the file.
  ArchiveResult Finish(const char* archiveComment);

  // Entry steps (entry_writer.cpp).
  ArchiveResult FailEntry(ArchiveResult result);
  bool EntryFits(uint64_t moreOutput = 0) const;
  void FillCentralRecord(const NewEntry& entry, const char* name, uint32_t nameLength,
                         const char* comment, uint32_t commentLength, unsigned char* record) const;
  bool EnsureOutputRoom();
  bool EncoderActive() const;
  ArchiveResult EncodeIntoBuffer(codec::CodecBuffers* io, bool finish, bool* ended);
  ArchiveResult FinishEncoderStream();
  ArchiveResult BeginEncoder(int32_t method, int32_t level);
  void EndEncoder();
  void PrepareEncryption(const EntryEncryption* encryption);
  bool WriteEncryptionHeader(const char* password);
  ArchiveResult BeginAes(const EntryEncryption& encryption, uint64_t expectedSize,
                         unsigned char* head, size_t* headLength);
  bool FinishAes();
  void EndEncryption();
  ArchiveResult RollBackEntry();

  // The way to the file (writer_output.cpp): every byte goes through here, so that the
  // tracked position (and with it every offset and limit check) stays exact without asking
  // the stream.
  bool WriteArchiveBytes(const void* bytes, size_t count);
  // Writes the buffered bytes of the open entry and empties the buffer.
  bool FlushOutputBuffer();
  bool SeekArchive(uint64_t position);
  void FillLocalHeader(unsigned char* header) const;
  // The method that the headers give: 99 for an AES-encrypted entry, else the entry's own.
  uint32_t RecordMethod() const;

  // Completing the open entry once its data is written (entry_completion.cpp): CRC-32, sizes
  // and offset into its central record (with a ZIP64 block for those that do not fit), and
  // into its local header by one seek back, or into a data descriptor written after the data
  // where the local header has no room for them. The position is left at the entry's end.
  ArchiveResult CompleteHeaders();
  ArchiveResult CompleteCentralRecord(bool descriptor);
  bool CompleteLocalHeader(bool descriptor);

  FILE* archiveFile_ = nullptr;
  // Set by Open unless it wrote through: archiveFile_ is the replacement's stream.
  std::unique_ptr<ArchiveReplacement> replacement_;
  CentralDirectory directory_;  // central records of the entries closed so far, in order
  bool entryOpen_ = false;
  // The open entry's stream while Active(); kept for the next entry of the same method.
  std::unique_ptr<codec::EntryEncoder> encoder_;
  int32_t encoderMethod_ = -1;
  std::shared_ptr<codec::WorkerPool> workers_;  // encode the entries' blocks; may be null
  uint32_t bufferedCount_ = 0;   // bytes of outputBuffer_ not yet written to the file
  uint64_t localHeaderOffset_ = 0;
  std::unique_ptr<unsigned char[]> centralRecord_;  // the open entry's record, sizes pending
  uint32_t centralRecordSize_ = 0;                  // 46 + name length + comment length
  uint32_t entryNameLength_ = 0;
  uint32_t entryExtraLength_ = 0;  // the local extra field: ZIP64 block (if any), caller's field
  bool localZip64_ = false;        // the local header holds both sizes in a ZIP64 block
  uint32_t entryFlags_ = 0;
  int32_t entryMethod_ = 0;
  uint32_t entryVersionNeeded_ = 20;  // the method's; 45 at least with ZIP64 records
  unsigned char outputBuffer_[WriterBufferSize];
  uint32_t dosDateTime_ = 0;
  uint32_t runningCrc_ = 0;
  uint64_t entriesWritten_ = 0;
  bool entryEncrypted_ = false;       // the open entry's data passes `cipher_` on its way out
  bool entryDescribedAfter_ = false;  // its CRC-32 and sizes follow its data (flag bit 3)
  // The output cannot seek (a pipe): every entry is described after its data.
  bool streamed_ = false;
  bool entryCrcExpected_ = false;     // its data must come out with `expectedCrc_`
  uint32_t expectedCrc_ = 0;
  CryptKeys cipher_;
  // AES instead of `cipher_`: the data's encryption and code, and its extra block.
  std::unique_ptr<aes::EntryEncryption> aesCipher_;
  aes::ExtraInfo aesInfo_;

  uint64_t filePosition_ = 0;        // where the next byte goes; also the archive's length
  uint64_t furthestPosition_ = 0;    // the file's length: more than filePosition_ after a rollback
  uint64_t entryInputSize_ = 0;      // uncompressed bytes of the open entry so far
  uint64_t entryOutputSize_ = 0;     // compressed bytes of the open entry so far (incl. buffered)
  ArchiveResult entryFailure_ = Ok;  // first failure of the open entry; it will not be listed
  int systemError_ = 0;
  bool positionLost_ = false;  // a seek failed: offsets can no longer be trusted, Close fails
  uint64_t sizeLimit_ = MaxArchiveSize;
};

// The CRC-32 of `length` more bytes after `crc` (0 to start), as the writer takes it: for a
// caller that needs an entry's CRC-32 before writing it (see EntryEncryption).
uint32_t DataCrc(uint32_t crc, const void* bytes, size_t length);

// General purpose flags for a deflate level (bits 1-2: the compression option).
uint32_t DeflateOptionFlags(int32_t level);
// The version needed to extract an entry of `version` that has ZIP64 records.
inline uint32_t VersionNeededWithZip64(uint32_t version) { return version < 45 ? 45 : version; }

}  // namespace kolvane
