// Gathering the entries of one add: they are written one after another into one temporary
// archive and brought into the archive in one rewrite (see add_batch.h).
#include <utility>

#include "archive/write/archive_writer.h"
#include "archive/write/grow_archive.h"
#include "archive/write/merge_archive.h"
#include "operations/add_batch.h"
#include "operations/add_operations.h"

namespace kolvane {

bool AddOperations::JoinBatch(const Operation& op, bool raise, bool reopen) {
  AddBatch* batch = op.settings.addBatch;
  if (batch == nullptr || batch->writer == nullptr) return true;
  ArchiveWriter* writer = std::exchange(batch->writer, nullptr);
  // An entry still being written is cut off: its route finds its writer gone, as when a
  // handler closes the session.
  if (op.session.Writes(writer)) op.session.TakeBackWriter();
  const size_t count = std::exchange(batch->finished, 0);
  // Only the finished entries are taken; Close completes one left open after them, and a
  // failed one was rolled back, so that they are the temporary archive's first entries.
  int cause = 0;  // the system's error number behind a failure
  const bool closed = ArchiveWriter::Close(writer, "", &cause) == Ok;
  if (count == 0) {
    batch->temp.Remove();
    return true;
  }
  ArchiveResult result = IoError;
  bool readerClosed = false;
  if (closed) {
    // The reader lets go of the archive for the rewrite.
    if (op.session.Reader() != nullptr && op.session.Reader() == batch->reader &&
        op.session.Writer() == nullptr) {
      op.session.Close();
      readerClosed = true;
    }
    result = batch->grow ? GrowEntries(batch->archivePath, batch->temp.Path(), count,
                                       batch->replaceSameName, &cause)
                         : MergeEntries(batch->archivePath, batch->temp.Path(), count,
                                        batch->replaceSameName, &cause);
  }
  batch->temp.Remove();
  try {
    // The rewrites leave the archive as it was on failure; either way the session reads it
    // again, as after each file added alone.
    if (reopen && (readerClosed || result == Ok))
      OpenArchive(op.session, platform::AnsiToText(batch->archivePath));
  } catch (const AutomationError&) {
    if (raise && result == Ok) throw;
    if (result == Ok) batch->failed = true;
  }
  if (result == Ok) return true;
  if (raise) RaiseWriteError(cause);
  batch->failed = true;
  batch->failedCause = cause;
  return false;
}

void AddOperations::Settle(const Operation& op, bool sessionChanges) {
  const AddBatch* batch = op.settings.addBatch;
  if (batch == nullptr || batch->writer == nullptr) return;
  if (!sessionChanges && op.session.Writes(batch->writer)) return;  // an entry is being written
  JoinBatch(op, false);
}

AddOperations::BatchScope::BatchScope(const Operation& op) : op_(op) {
  if (op.settings.addBatch != nullptr) return;  // an outer one gathers
  batch_ = std::make_unique<AddBatch>();
  op.settings.addBatch = batch_.get();
}

AddOperations::BatchScope::~BatchScope() {
  if (!batch_) return;
  try {
    JoinBatch(op_, false);
  } catch (...) {
    // An error is already on its way, or Finish reported it.
  }
  op_.settings.addBatch = nullptr;
}

void AddOperations::BatchScope::Finish(bool reopen) {
  if (!batch_) return;
  JoinBatch(op_, true, reopen);
  if (std::exchange(batch_->failed, false)) RaiseWriteError(std::exchange(batch_->failedCause, 0));
}

}  // namespace kolvane
