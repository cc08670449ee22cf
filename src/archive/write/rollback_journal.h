// The rollback journal of an archive grown in place. Before the first byte of the archive
// changes, the bytes that will be overwritten and the archive's old length are saved in a
// journal beside it and flushed; the journal goes only once the grown archive is flushed.
// Whoever finds a journal puts those bytes back and cuts the archive to its old length, so
// that an append cut short at any moment leaves the old archive.
//
// The journal: a fixed header (little-endian) and the saved bytes behind it.
//   0  magic "KVRJ" and format 1 (8 bytes)
//   8  the archive's old length (8 bytes)
//   16 the file position of the saved bytes (8 bytes)
//   24 how many bytes are saved (8 bytes)
//   32 CRC-32 of bytes 0-31 followed by the saved bytes (4 bytes)
// A journal that is short, long, or fails its checksum was torn while being written, before
// the archive was touched, and is ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kolvane {

namespace journal {
inline constexpr unsigned char Magic[8] = {'K', 'V', 'R', 'J', 1, 0, 0, 0};
inline constexpr size_t MagicOffset = 0;
inline constexpr size_t OldLengthOffset = 8;
inline constexpr size_t SavedOffsetOffset = 16;
inline constexpr size_t SavedLengthOffset = 24;
inline constexpr size_t CrcOffset = 32;
inline constexpr size_t HeaderSize = 36;
}  // namespace journal

// Saves the bytes of `archive` (open for update) from `savedOffset` to its end, and its
// length, in a journal at `journalPath`, then flushes the journal and its folder. false when
// any step fails; the journal is then removed.
bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset);

enum class RollbackOutcome {
  NoJournal,   // nothing to do
  RolledBack,  // the archive is as it was before the interrupted append
  TornJournal, // a journal written only in part: the archive was never touched; removed
  Failed,      // the journal could not be applied or removed (the archive cannot be trusted)
};

// Applies the journal of `archivePath` (the file itself, links resolved), if there is one,
// and removes it. The caller holds the archive's rewrite lock, so that no live append's
// journal is touched.
RollbackOutcome ApplyRollbackJournal(const std::string& archivePath);

// For every open of an archive: when a journal lies beside the file that `path` names, takes
// its rewrite lock (waiting for a live append to finish) and applies the journal. true when
// the archive may be read or rewritten now (no journal, or it was dealt with).
bool RollBackInterruptedGrow(const std::string& path);

}  // namespace kolvane
