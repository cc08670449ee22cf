// Result codes and the plain records that the archive engine hands to its callers.
#pragma once

#include <cstdint>

#include "platform/calendar_time.h"

namespace kolvane {

// The result of every engine operation. The numbers are fixed: the control's status numbers
// and the command line's messages are mapped from them in one place each, and a few hosts have
// always seen them.
enum class ArchiveResult : int32_t {
  Ok = 0,
  IoError = -1,
  BadCodecSettings = -2,  // a codec refused its settings (a level out of range)
  DamagedData = -3,       // the compressed data is damaged
  OutOfMemory = -4,       // a codec could not get its memory
  DataCutShort = -5,      // the compressed data ends mid-stream
  WrongPassword = -10,
  NoPassword = -11,
  HeaderReadError = -12,  // an entry's local header could not be read or does not match
  EndOfList = -100,
  ParameterError = -102,
  BadArchive = -103,
  InternalError = -104,
  CrcError = -105,
  // The entry's compression method is one this build does not decode (or encode).
  UnsupportedMethod = -106,
  // An AES-encrypted entry whose authentication code does not match its data: damaged or
  // forged, or (rarely) read with a wrong password that passed the verifier.
  AuthenticationFailed = -107,
  // An AES-encrypted entry in a build without the cryptographic primitives, or of a kind of
  // AES encryption that no writer uses.
  EncryptionUnavailable = -108,
  // A file could not be written, flushed or put in place.
  WriteFailed = -109,
};
using enum ArchiveResult;

// The result's number, for hosts that are handed numbers, and the result a number stands for
// (where a count and a result share one signed value, the negative ones).
constexpr int32_t ResultNumber(ArchiveResult result) { return static_cast<int32_t>(result); }
constexpr ArchiveResult ResultOfNumber(int32_t number) {
  return static_cast<ArchiveResult>(number);
}

// An entry's central directory information. 16-bit fields are widened without sign extension;
// sizes are the entry's true sizes, from the ZIP64 extra field where the record has one.
struct EntryInfo {
  uint32_t versionMadeBy = 0;
  uint32_t versionNeeded = 0;
  uint32_t flags = 0;
  uint32_t compressionMethod = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint32_t nameLength = 0;
  uint32_t extraLength = 0;
  uint32_t commentLength = 0;
  uint32_t diskNumberStart = 0;
  uint32_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  // The DOS date and time, broken down (years 1980-2107); all zero, which is no valid date,
  // until a record is read.
  CalendarTime entryTime{0, 0, 0, 0, 0, 0};
};

struct GlobalInfo {
  uint64_t entryCount = 0;  // from the ZIP64 end record where the archive has one
  uint32_t commentLength = 0;
};

// General purpose flag bits.
inline constexpr uint32_t FlagEncrypted = 0x0001;
inline constexpr uint32_t FlagLzmaEndMarker = 0x0002;  // LZMA data ends with its end marker
inline constexpr uint32_t FlagDataDescriptor = 0x0008;
inline constexpr uint32_t FlagUtf8Text = 0x0800;  // name and comment are UTF-8

inline constexpr uint32_t MethodStored = 0;
inline constexpr uint32_t MethodDeflated = 8;
inline constexpr uint32_t MethodBzip2 = 12;
inline constexpr uint32_t MethodLzma = 14;
inline constexpr uint32_t MethodZstd = 93;
inline constexpr uint32_t MethodXz = 95;

// DOS time in bits 0-15, DOS date in bits 16-31. A stored month or day of 0 is kept as 0.
CalendarTime DosDateToEntryTime(uint32_t dosDateTime);
// The time an extracted file gets and a listing shows: the stored DOS time, except that a
// date of 0, which some writers leave when no time was given, is the DOS epoch (1 January
// 1980, 00:00) instead of a day before it.
CalendarTime DosDateToFileTime(uint32_t dosDateTime);
// The year may be full (2004) or counted from 1900 (104); fields out of range spill over into
// the next ones, unclipped.
uint32_t EntryTimeToDosDate(const CalendarTime& time);

}  // namespace kolvane
