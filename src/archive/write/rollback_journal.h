// The rollback journal of an archive grown in place. Before the first byte of the archive
// changes, the bytes that will be overwritten and the archive's old length are saved in a
// journal beside it and flushed; the journal goes only once the grown archive is flushed.
// The next rewrite of the archive, holding its lock, puts those bytes back and cuts the
// archive to its old length, so that an append cut short at any moment leaves the old archive.
// Reading an archive never applies a journal: a reader may be another user, and the journal's
// folder may be writable by anyone.
//
// A journal names the file it was written for, and is applied only to that file as it was
// left by the append: the same device and file number, a length between the old and the new
// one, and the same bytes just before the saved ones (which the append never touches). A file
// copied over the archive since keeps its file number but fails the other two.
//
// The journal: a fixed header (little-endian) and the saved bytes behind it.
//   0  magic "KVRJ" and format 2 (8 bytes)
//   8  the archive's old length (8 bytes)
//   16 the file position of the saved bytes (8 bytes)
//   24 how many bytes are saved (8 bytes)
//   32 the archive's length once grown (8 bytes)
//   40 the archive's device (8 bytes)
//   48 the archive's file number (8 bytes)
//   56 how many bytes before the saved ones are checked (8 bytes, at most AnchorLimit)
//   64 CRC-32 of those bytes (4 bytes)
//   68 CRC-32 of bytes 0-67 followed by the saved bytes (4 bytes)
// A journal that is short, long, or fails its checksum was torn while being written, before
// the archive was touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kolvane {

namespace journal {
inline constexpr unsigned char Magic[8] = {'K', 'V', 'R', 'J', 2, 0, 0, 0};
inline constexpr size_t MagicOffset = 0;
inline constexpr size_t OldLengthOffset = 8;
inline constexpr size_t SavedOffsetOffset = 16;
inline constexpr size_t SavedLengthOffset = 24;
inline constexpr size_t NewLengthOffset = 32;
inline constexpr size_t DeviceOffset = 40;
inline constexpr size_t FileNumberOffset = 48;
inline constexpr size_t AnchorLengthOffset = 56;
inline constexpr size_t AnchorCrcOffset = 64;
inline constexpr size_t CrcOffset = 68;
inline constexpr size_t HeaderSize = 72;
inline constexpr uint64_t AnchorLimit = 65536;
}  // namespace journal

// Saves the bytes of `archive` (open for update) from `savedOffset` to its end, its length,
// the length it will have once grown (`newLength`) and what names it, in a new journal at
// `journalPath` (which must not exist), then flushes the journal and its folder. false when
// any step fails; a journal made here is then removed.
bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset,
                          uint64_t newLength);

// The same, for a caller that holds the bytes from `savedOffset` to the end already: `head`
// then `rest`, read from `archive` under the lock that the caller holds. They are used only
// when they add up to the archive's length, else read again.
struct SavedBytes {
  const unsigned char* head = nullptr;
  size_t headLength = 0;
  const unsigned char* rest = nullptr;
  size_t restLength = 0;
};
bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset,
                          uint64_t newLength, const SavedBytes& known);

enum class RollbackOutcome {
  NoJournal,      // nothing to do
  RolledBack,     // the archive is as it was before the interrupted append
  TornJournal,    // a journal of ours written only in part: the archive was never touched; removed
  ForeignJournal, // a journal for another file, or one this process may not trust: left alone
                  // and reported (RewriteNotice::ForeignJournal); the archive was not touched
  Failed,         // the journal could not be applied or removed (the archive cannot be trusted)
};

// Applies the journal of `archivePath` (the file itself, links resolved), if there is one
// that belongs to it, and removes it. The caller holds the archive's rewrite lock, so that no
// live append's journal is touched. A foreign journal is reported unless `reportForeign` is
// false (for a caller that hands the archive to another rewrite, which reports it).
RollbackOutcome ApplyRollbackJournal(const std::string& archivePath, bool reportForeign = true);

// The explicit recovery step before a rewrite that reads the archive first: takes the rewrite
// lock of the file that `path` names (waiting for a live append to finish) and applies its
// journal. true when there was nothing to do or the journal was dealt with (applied, torn, or
// foreign and left alone).
bool RecoverInterruptedGrow(const std::string& path);

}  // namespace kolvane
