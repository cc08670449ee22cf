#include "archive/write/archive_replacement.h"

#include "archive/write/rollback_journal.h"

namespace kolvane {

ArchiveReplacement::ArchiveReplacement(const std::string& path)
    : target_(platform::RewriteTarget(path)), lockOutcome_(lock_.Acquire(target_)) {
  if (lockOutcome_ != platform::LockOutcome::Locked) {
    NoteFailure();
    return;
  }
  // An append in place that was cut short is undone before the old content is read, and a
  // journal of the old file never outlives it to meet the new one (its file number differs).
  if (ApplyRollbackJournal(target_) == RollbackOutcome::Failed) {
    NoteFailure();
    lock_.Release();
    lockOutcome_ = platform::LockOutcome::Failed;
    return;
  }
  temp_ = platform::CreateRewriteTemp(target_);
  temp_.asDocument = true;  // a file made anew gets an ordinary file's mode
  open_ = temp_.stream != nullptr;
  if (!open_) {
    NoteFailure();
    temp_.path.clear();
  }
}

void ArchiveReplacement::NoteFailure() {
  if (systemError_ == 0) systemError_ = platform::LastErrorNumber();
}

ArchiveReplacement::~ArchiveReplacement() { Discard(); }

void ArchiveReplacement::ReleaseStream() {
  if (temp_.stream == nullptr) return;
  if (std::fclose(temp_.stream) != 0) {
    NoteFailure();
    failed_ = true;
  }
  temp_.stream = nullptr;
}

bool ArchiveReplacement::Write(const void* bytes, size_t length) {
  if (failed_ || temp_.stream == nullptr) return false;
  failed_ = !platform::WriteStream(temp_.stream, bytes, length);
  if (failed_) NoteFailure();
  position_ += length;
  return !failed_;
}

bool ArchiveReplacement::Copy(FILE* source, uint64_t offset, uint64_t length) {
  if (failed_ || temp_.stream == nullptr) return false;
  if (length == 0) return true;
  failed_ = !platform::CopyRange(source, offset, temp_.stream, length);
  if (failed_) NoteFailure();
  position_ += length;
  return !failed_;
}

bool ArchiveReplacement::Commit() {
  if (failed_ || !open_) {
    Discard();
    return false;
  }
  // Written by name: the file there now is the new content.
  if (temp_.stream == nullptr) temp_.stream = std::fopen(temp_.path.c_str(), "r+b");
  open_ = false;
  if (platform::ReplaceWithTemp(temp_, target_)) return true;
  NoteFailure();
  return false;
}

bool ArchiveReplacement::IsOwnFile(const platform::FolderIdentity& identity) const {
  platform::FolderIdentity own;
  return (platform::GetStreamIdentity(temp_.stream, &own) && own == identity) ||
         (!temp_.path.empty() && platform::GetFileIdentity(temp_.path, &own) && own == identity) ||
         (lock_.Held() && platform::GetFileIdentity(lock_.LockPath(), &own) && own == identity) ||
         (platform::GetFileIdentity(platform::JournalPathOf(target_), &own) && own == identity);
}

void ArchiveReplacement::Discard() {
  if (!temp_.path.empty() || temp_.stream != nullptr) platform::DiscardTemp(temp_);
  open_ = false;
}

}  // namespace kolvane
