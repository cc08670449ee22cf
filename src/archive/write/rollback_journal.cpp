/*
 * Saves the tail of an archive before it is changed in place, and puts it back if the change was
 * cut short. WriteRollbackJournal builds header and checksum in memory, then writes and flushes
 * them, so that a true result means the archive may be touched. ApplyRollbackJournal goes the
 * other way: it opens the journal, checks that it may be applied, is whole and belongs to this
 * archive, restores the tail and removes the journal last. It needs the rewrite lock held by its
 * caller; RecoverInterruptedGrow takes that lock itself.
 */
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

// Used when reading a journal, where the saved bytes are one block. It must give the same value as
// the overload for SavedBytes, or a good journal would count as torn.
uint32_t JournalCrc(const unsigned char* header, const std::vector<unsigned char>& saved) {
  uint32_t crc = codec::Crc32(0, header, journal::CrcOffset);
  return codec::Crc32(crc, saved.data(), saved.size());
}

// Used when writing. The CRC is carried on from header to head to rest, so the split leaves no
// trace in the value.
uint32_t JournalCrc(const unsigned char* header, const SavedBytes& saved) {
  uint32_t crc = codec::Crc32(0, header, journal::CrcOffset);
  if (saved.headLength > 0) crc = codec::Crc32(crc, saved.head, saved.headLength);
  if (saved.restLength > 0) crc = codec::Crc32(crc, saved.rest, saved.restLength);
  return crc;
}

// The CRC-32 of the `length` bytes of `stream` that end at `end`; false when unreadable.
bool AnchorCrc(FILE* stream, uint64_t end, uint64_t length, uint32_t* crc) {
  // `end` must be at least `length`, or the subtraction wraps. Callers keep `length` within
  // AnchorLimit, which bounds this buffer.
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  if (platform::ReadAt(stream, end - length, bytes.data(), bytes.size()) !=
      static_cast<int64_t>(bytes.size()))
    return false;
  *crc = codec::Crc32(0, bytes.data(), bytes.size());
  return true;
}

// What a journal holds, once it has passed every check.
struct JournalContent {
  uint64_t oldLength = 0;
  uint64_t newLength = 0;
  uint64_t savedOffset = 0;
  platform::FolderIdentity file;
  uint64_t anchorLength = 0;
  uint32_t anchorCrc = 0;
  // After ReadJournal succeeds, this holds exactly oldLength - savedOffset bytes.
  std::vector<unsigned char> saved;
};

// Reads and checks the journal on `stream`: false when it is torn (or unreadable).
bool ReadJournal(FILE* stream, JournalContent* content) {
  // The fields of `content` are filled before they are checked, so they mean nothing after false.
  uint64_t size = 0;
  if (!platform::StreamSize(stream, &size) || size < journal::HeaderSize) return false;
  unsigned char header[journal::HeaderSize];
  if (platform::ReadAt(stream, 0, header, sizeof header) != journal::HeaderSize) return false;
  for (size_t i = 0; i < sizeof journal::Magic; ++i)
    if (header[journal::MagicOffset + i] != journal::Magic[i]) return false;
  content->oldLength = zf::GetU64(header + journal::OldLengthOffset);
  content->newLength = zf::GetU64(header + journal::NewLengthOffset);
  content->savedOffset = zf::GetU64(header + journal::SavedOffsetOffset);
  content->file.device = zf::GetU64(header + journal::DeviceOffset);
  content->file.inode = zf::GetU64(header + journal::FileNumberOffset);
  content->anchorLength = zf::GetU64(header + journal::AnchorLengthOffset);
  content->anchorCrc = zf::GetU32(header + journal::AnchorCrcOffset);
  const uint64_t savedLength = zf::GetU64(header + journal::SavedLengthOffset);
  // The saved bytes are exactly the rest of the journal and run to the old end of the archive;
  // the checked bytes lie before them.
  if (savedLength != size - journal::HeaderSize || content->savedOffset > content->oldLength ||
      content->oldLength - content->savedOffset != savedLength || savedLength > SIZE_MAX ||
      content->anchorLength > journal::AnchorLimit || content->anchorLength > content->savedOffset)
    return false;
  // The size was matched against the journal's real length above, so a damaged length field cannot
  // ask for a huge buffer. For example, a journal of 172 bytes holds 100 saved ones, which fits an
  // old length of 1000 and a saved offset of 900.
  content->saved.resize(static_cast<size_t>(savedLength));
  if (platform::ReadAt(stream, journal::HeaderSize, content->saved.data(),
                       content->saved.size()) != static_cast<int64_t>(savedLength))
    return false;
  // Checked last, as it needs all the saved bytes.
  return JournalCrc(header, content->saved) == zf::GetU32(header + journal::CrcOffset);
}

// Whether `archive` is the file the journal was written for, as the append left it.
bool JournalNamesFile(const JournalContent& content, FILE* archive) {
  platform::FolderIdentity identity;
  uint64_t size = 0;
  uint32_t crc = 0;
  // The append may have stopped anywhere, so each length between the two is accepted: 1000 to 1500
  // for an archive growing from 1000 to 1500. The new length may also be the smaller one.
  const uint64_t shortest = content.oldLength < content.newLength ? content.oldLength : content.newLength;
  const uint64_t longest = content.oldLength < content.newLength ? content.newLength : content.oldLength;
  return platform::GetStreamIdentity(archive, &identity) && identity == content.file &&
         platform::StreamSize(archive, &size) && size >= shortest && size <= longest &&
         AnchorCrc(archive, content.savedOffset, content.anchorLength, &crc) &&
         crc == content.anchorCrc;
}

bool RemoveJournal(const std::string& path) {
  if (!platform::RemoveFile(path)) return false;
  platform::FlushFolderOf(path);  // a journal that comes back after a power loss is applied again
  return true;
}

RollbackOutcome Foreign(const std::string& journalPath, bool report) {
  // The journal is left where it is; `report` decides only whether a notice is given.
  if (report) platform::TellRewriteNotice(platform::RewriteNotice::ForeignJournal, journalPath, 0);
  return RollbackOutcome::ForeignJournal;
}

}  // namespace

bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset,
                          uint64_t newLength) {
  // Empty SavedBytes add up to 0 bytes, so the tail is read from the archive unless there is none.
  return WriteRollbackJournal(journalPath, archive, savedOffset, newLength, SavedBytes());
}

bool WriteRollbackJournal(const std::string& journalPath, FILE* archive, uint64_t savedOffset,
                          uint64_t newLength, const SavedBytes& known) {
  uint64_t size = 0;
  platform::FolderIdentity identity;
  // The saved bytes are held in memory: a tail this process cannot address is refused, not
  // cut short (a 32-bit build).
  if (!platform::StreamSize(archive, &size) || savedOffset > size || size - savedOffset > SIZE_MAX ||
      !platform::GetStreamIdentity(archive, &identity))
    return false;
  std::vector<unsigned char> read;
  SavedBytes saved = known;
  // The head is compared first so that the subtraction after it cannot wrap. For a tail of 100
  // bytes, 60 and 40 are used as given, while 60 and 30 make the whole tail be read again.
  if (saved.headLength > size - savedOffset ||
      saved.restLength != size - savedOffset - saved.headLength) {
    read.resize(static_cast<size_t>(size - savedOffset));
    if (platform::ReadAt(archive, savedOffset, read.data(), read.size()) !=
        static_cast<int64_t>(read.size()))
      return false;
    // `saved` now points into `read`, which must stay alive and unchanged until the journal is
    // written.
    saved = SavedBytes{read.data(), read.size(), nullptr, 0};
  }
  const size_t savedLength = saved.headLength + saved.restLength;
  // With a saved offset of 100000 the checked bytes are 34464 to 99999; with one of 500 they are
  // the first 500.
  const uint64_t anchorLength = savedOffset < journal::AnchorLimit ? savedOffset : journal::AnchorLimit;
  uint32_t anchorCrc = 0;
  if (!AnchorCrc(archive, savedOffset, anchorLength, &anchorCrc)) return false;
  unsigned char header[journal::HeaderSize];
  for (size_t i = 0; i < sizeof journal::Magic; ++i) header[journal::MagicOffset + i] = journal::Magic[i];
  zf::PutU64(header + journal::OldLengthOffset, size);
  zf::PutU64(header + journal::SavedOffsetOffset, savedOffset);
  zf::PutU64(header + journal::SavedLengthOffset, savedLength);
  zf::PutU64(header + journal::NewLengthOffset, newLength);
  zf::PutU64(header + journal::DeviceOffset, identity.device);
  zf::PutU64(header + journal::FileNumberOffset, identity.inode);
  zf::PutU64(header + journal::AnchorLengthOffset, anchorLength);
  zf::PutU32(header + journal::AnchorCrcOffset, anchorCrc);
  // Must be put in last, since it covers every header byte before it.
  zf::PutU32(header + journal::CrcOffset, JournalCrc(header, saved));

  FILE* stream = platform::CreatePrivateFile(journalPath);
  // Nothing is removed here: a file already at that name is not ours.
  if (stream == nullptr) return false;
  bool written = platform::WriteStream(stream, header, sizeof header) &&
                 (saved.headLength == 0 ||
                  platform::WriteStream(stream, saved.head, saved.headLength)) &&
                 (saved.restLength == 0 ||
                  platform::WriteStream(stream, saved.rest, saved.restLength)) &&
                 platform::FlushToDisk(stream);
  // fclose stands first so that the stream is closed even after a failed write, and its own
  // failure counts too.
  written = fclose(stream) == 0 && written;
  // Its name too must be on the disk before the archive changes.
  written = written && platform::FlushFolderOf(journalPath);
  if (!written) platform::RemoveFile(journalPath);
  return written;
}

RollbackOutcome ApplyRollbackJournal(const std::string& archivePath, bool reportForeign) {
  const std::string journalPath = platform::JournalPathOf(archivePath);
  bool present = false;
  ScopedStream journalStream{platform::OpenJournal(journalPath, &present)};
  if (journalStream.stream == nullptr)  // none, or a link or something else at its name
    return present ? Foreign(journalPath, reportForeign) : RollbackOutcome::NoJournal;
  if (!platform::PathExists(archivePath)) {  // removed since: nothing left to put back
    // There is no archive to compare with, but the journal must still pass the check before it is
    // deleted.
    if (!platform::MayApplyJournal(journalStream.stream, nullptr)) return Foreign(journalPath, reportForeign);
    return RemoveJournal(journalPath) ? RollbackOutcome::NoJournal : RollbackOutcome::Failed;
  }

  ScopedStream archive{platform::OpenForUpdate(archivePath)};
  if (archive.stream == nullptr) return RollbackOutcome::Failed;
  // Asked before the content is read, so that a journal refused here is neither parsed nor removed
  // as torn.
  if (!platform::MayApplyJournal(journalStream.stream, archive.stream)) return Foreign(journalPath, reportForeign);
  JournalContent content;
  // A torn journal never reached its final flush, so the archive had not been changed and dropping
  // the journal is enough.
  if (!ReadJournal(journalStream.stream, &content))
    return RemoveJournal(journalPath) ? RollbackOutcome::TornJournal : RollbackOutcome::Failed;
  if (!JournalNamesFile(content, archive.stream)) return Foreign(journalPath, reportForeign);

  // With 100 bytes saved at 900 and an archive grown from 1000 to 1500, this writes 900 to 999 and
  // then cuts at 1000. Doing it again gives the same bytes, so a rollback that is itself cut short
  // can be repeated.
  bool restored = platform::SeekStream(archive.stream, content.savedOffset) &&
                  platform::WriteStream(archive.stream, content.saved.data(), content.saved.size()) &&
                  platform::TruncateStream(archive.stream, content.oldLength) &&
                  platform::FlushToDisk(archive.stream);
  // Closed by hand because fclose can still report a failed write; the pointer is then cleared so
  // that the closed stream is not used again.
  restored = fclose(archive.stream) == 0 && restored;
  archive.stream = nullptr;
  // The journal stays until the old bytes are back on the disk: then the next rewrite tries again.
  if (!restored || !RemoveJournal(journalPath)) return RollbackOutcome::Failed;
  return RollbackOutcome::RolledBack;
}

bool RecoverInterruptedGrow(const std::string& path) {
  const std::string target = platform::RewriteTarget(path);
  bool present = false;
  ScopedStream probe{platform::OpenJournal(platform::JournalPathOf(target), &present)};
  // This look is taken without the lock, so that the usual case of no journal does not wait.
  // Something at the name that could not be opened as a journal still goes on, to be reported as
  // foreign.
  if (probe.stream == nullptr && !present) return true;
  platform::RewriteLock lock;
  if (lock.Acquire(target, /*inPlace=*/true) != platform::LockOutcome::Locked) return false;
  // The journal is looked up afresh under the lock: a live append may have finished and removed it
  // meanwhile, which gives NoJournal and true.
  return ApplyRollbackJournal(target) != RollbackOutcome::Failed;
}

}  // namespace kolvane
