#include "archive/write/rollback_journal.h"

#include <cstdint>
#include <vector>

#include "archive/codec/crc32.h"
#include "archive/write/archive_copy.h"
#include "archive/zip_format.h"
#include "platform/file_system.h"
#include "platform/in_place_file.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

namespace {

namespace zf = zipformat;

uint32_t JournalCrc(const unsigned char* header, const std::vector<unsigned char>& saved) {
  uint32_t crc = codec::Crc32(0, header, journal::CrcOffset);
  return codec::Crc32(crc, saved.data(), saved.size());
}

// What a journal holds, once it has passed every check.
struct JournalContent {
  uint64_t oldLength = 0;
  uint64_t savedOffset = 0;
  std::vector<unsigned char> saved;
};

// Reads and checks the journal at `path`: false when it is torn (or unreadable).
bool ReadJournal(const std::string& path, JournalContent* content) {
  ScopedStream stream{platform::OpenRead(path)};
  uint64_t size = 0;
  if (stream.stream == nullptr || !platform::StreamSize(stream.stream, &size) ||
      size < journal::HeaderSize)
    return false;
  unsigned char header[journal::HeaderSize];
  if (platform::ReadAt(stream.stream, 0, header, sizeof header) != journal::HeaderSize) return false;
  for (size_t i = 0; i < sizeof journal::Magic; ++i)
    if (header[journal::MagicOffset + i] != journal::Magic[i]) return false;
  content->oldLength = zf::GetU64(header + journal::OldLengthOffset);
  content->savedOffset = zf::GetU64(header + journal::SavedOffsetOffset);
  const uint64_t savedLength = zf::GetU64(header + journal::SavedLengthOffset);
  // The saved bytes are exactly the rest of the journal and run to the old end of the archive.
  if (savedLength != size - journal::HeaderSize || content->savedOffset > content->oldLength ||
      content->oldLength - content->savedOffset != savedLength || savedLength > SIZE_MAX)
    return false;
  content->saved.resize(static_cast<size_t>(savedLength));
  if (platform::ReadAt(stream.stream, journal::HeaderSize, content->saved.data(),
                       content->saved.size()) != static_cast<int64_t>(savedLength))
    return false;
  return JournalCrc(header, content->saved) == zf::GetU32(header + journal::CrcOffset);
}

bool RemoveJournal(const std::string& path) {
  if (!platform::RemoveFile(path)) return false;
  platform::FlushFolderOf(path);  // a journal that comes back after a power loss is applied again
  return true;
}

}  // namespace

bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset) {
  uint64_t size = 0;
  // The saved bytes are held in memory: a tail this process cannot address is refused, not
  // cut short (a 32-bit build).
  if (!platform::StreamSize(archive, &size) || savedOffset > size || size - savedOffset > SIZE_MAX)
    return false;
  std::vector<unsigned char> saved(static_cast<size_t>(size - savedOffset));
  if (platform::ReadAt(archive, savedOffset, saved.data(), saved.size()) !=
      static_cast<int64_t>(saved.size()))
    return false;
  unsigned char header[journal::HeaderSize];
  for (size_t i = 0; i < sizeof journal::Magic; ++i) header[journal::MagicOffset + i] = journal::Magic[i];
  zf::PutU64(header + journal::OldLengthOffset, size);
  zf::PutU64(header + journal::SavedOffsetOffset, savedOffset);
  zf::PutU64(header + journal::SavedLengthOffset, saved.size());
  zf::PutU32(header + journal::CrcOffset, JournalCrc(header, saved));

  FILE* stream = platform::CreatePrivateFile(journalPath);
  if (stream == nullptr) return false;
  bool written = platform::WriteStream(stream, header, sizeof header) &&
                 platform::WriteStream(stream, saved.data(), saved.size()) &&
                 platform::FlushToDisk(stream);
  written = fclose(stream) == 0 && written;
  // Its name too must be on the disk before the archive changes.
  written = written && platform::FlushFolderOf(journalPath);
  if (!written) platform::RemoveFile(journalPath);
  return written;
}

RollbackOutcome ApplyRollbackJournal(const std::string& archivePath) {
  const std::string journalPath = platform::JournalPathOf(archivePath);
  if (!platform::PathExists(journalPath)) return RollbackOutcome::NoJournal;
  JournalContent content;
  if (!ReadJournal(journalPath, &content))
    return RemoveJournal(journalPath) ? RollbackOutcome::TornJournal : RollbackOutcome::Failed;
  if (!platform::PathExists(archivePath))  // removed since: nothing left to put back
    return RemoveJournal(journalPath) ? RollbackOutcome::NoJournal : RollbackOutcome::Failed;

  FILE* archive = platform::OpenForUpdate(archivePath);
  if (archive == nullptr) return RollbackOutcome::Failed;
  bool restored = platform::SeekStream(archive, content.savedOffset) &&
                  platform::WriteStream(archive, content.saved.data(), content.saved.size()) &&
                  platform::TruncateStream(archive, content.oldLength) &&
                  platform::FlushToDisk(archive);
  restored = fclose(archive) == 0 && restored;
  // The journal stays until the old bytes are back on the disk: then the next open tries again.
  if (!restored || !RemoveJournal(journalPath)) return RollbackOutcome::Failed;
  return RollbackOutcome::RolledBack;
}

bool RollBackInterruptedGrow(const std::string& path) {
  const std::string target = platform::RewriteTarget(path);
  if (!platform::PathExists(platform::JournalPathOf(target))) return true;
  platform::RewriteLock lock;
  if (lock.Acquire(target, /*inPlace=*/true) != platform::LockOutcome::Locked) return false;
  return ApplyRollbackJournal(target) != RollbackOutcome::Failed;
}

}  // namespace kolvane
