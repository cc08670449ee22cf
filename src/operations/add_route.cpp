// The four routes by which a new entry reaches the archive: straight into the archive being
// created, or through a one-entry temporary archive beside it (encrypted as it is written
// when there is a password) that is merged into the archive or takes its place, after which
// the archive is opened for reading again.
#include <vector>

#include "archive/read/archive_reader.h"
#include "archive/stored_text.h"
#include "archive/write/archive_writer.h"
#include "archive/write/grow_archive.h"
#include "archive/write/merge_archive.h"
#include "operations/add_batch.h"
#include "operations/add_operations.h"
#include "operations/session.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

namespace {

std::string ArchiveCommentOf(ArchiveReader* reader) {
  GlobalInfo info;
  if (GetGlobalInfo(reader, &info) != Ok || info.commentLength == 0) return std::string();
  std::vector<char> buffer(info.commentLength + 1, '\0');
  int32_t length = GetGlobalComment(reader, buffer.data(), info.commentLength);
  if (length <= 0) return std::string();
  return StoredUnflaggedText(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

uint64_t EntryCountOf(ArchiveReader* reader) {
  GlobalInfo info;
  return GetGlobalInfo(reader, &info) == Ok ? info.entryCount : 0;
}

// Opens the archive for reading again after a failure, keeping the failure's own error.
void ReopenQuietly(const Operation& op, const std::string& archivePath) {
  try {
    OpenArchive(op.session, platform::AnsiToText(archivePath));
  } catch (const AutomationError&) {
    // The session stays closed; the caller raises the error that matters.
  }
}

// Adds the temporary archive's entry to the archive: in place when the control grows
// archives, else through a new copy. The cause of a failure goes to `systemError`.
ArchiveResult JoinArchive(const RouteState& state, bool grow, bool replaceSameName,
                          int* systemError) {
  return grow ? GrowArchive(state.archivePath, state.firstTemp.Path(), replaceSameName, systemError)
              : MergeArchive(state.archivePath, state.firstTemp.Path(), replaceSameName, systemError);
}

}  // namespace

// The temporary archive is made with the first entry, and what it holds is brought in first
// when what the archive would be rewritten with has changed, or when it holds enough.
bool AddOperations::BeginBatchedMerge(const Operation& op, AddBatch& batch, RouteState* state) {
  Session& session = op.session;
  const bool grow = op.settings.growInPlace;
  const bool replaceSameName = op.settings.addHostRules.replaceSameName;
  if (batch.writer != nullptr &&
      (batch.archivePath != state->archivePath || batch.reader != session.Reader() ||
       batch.grow != grow || batch.replaceSameName != replaceSameName ||
       batch.writer->Position() >= AddBatchLimit) &&
      !JoinBatch(op, false))
    return false;
  if (session.Reader() == nullptr || session.Writer() != nullptr)
    return false;  // the archive could not be read again
  state->archivePath = session.Path();
  if (batch.writer == nullptr) {
    // A rewrite that would be refused is refused before the entry is written.
    if (platform::CheckRewritable(state->archivePath, grow) != platform::LockOutcome::Locked)
      return false;
    if (!batch.temp.Create(platform::RewriteTarget(state->archivePath))) return false;
    batch.writer = ArchiveWriter::OpenDirect(batch.temp.Path());
    if (batch.writer == nullptr) {
      batch.temp.Remove();
      return false;
    }
    batch.archivePath = state->archivePath;
    batch.reader = session.Reader();
    batch.grow = grow;
    batch.replaceSameName = replaceSameName;
    batch.finished = 0;
    ++batch.generation;
  }
  state->route = AddRoute::Merge;
  state->batched = true;
  state->batchGeneration = batch.generation;
  state->tempWriter = batch.writer;
  session.UseTemporaryWriter(batch.writer);
  return true;
}

bool AddOperations::BatchStillThere(const Operation& op, const RouteState& state) {
  const AddBatch* batch = op.settings.addBatch;
  return batch != nullptr && batch->writer == state.tempWriter &&
         batch->generation == state.batchGeneration;
}

bool AddOperations::BeginRoute(const Operation& op, const std::string& password,
                               RouteState* state) {
  state->password = password;
  state->archivePath = op.session.Path();
  Session& session = op.session;
  if (!session.IsOpen()) return false;
  if (password.empty() && session.Writer() != nullptr) {
    state->route = AddRoute::Direct;
    return true;
  }
  if (op.settings.addBatch != nullptr) {
    if (password.empty()) return BeginBatchedMerge(op, *op.settings.addBatch, state);
    // The encrypting routes work on the archive as it is, with every entry gathered so far.
    if (!JoinBatch(op, false)) return false;
    state->archivePath = session.Path();
    if (!session.IsOpen()) return false;
  }

  // What an encrypted entry joins is the archive at the archive path: the one being created
  // when that path is its file, otherwise the one open for reading. The entry count and the
  // comment are taken from that same archive.
  uint64_t entryCount = 0;
  if (!password.empty()) {
    if (session.Writer() != nullptr && session.Writer()->WritesFile(state->archivePath)) {
      entryCount = session.Writer()->EntriesWritten();
      state->archiveComment = op.session.Comment();
    } else if (op.session.Reader() != nullptr) {
      entryCount = EntryCountOf(op.session.Reader());
      state->archiveComment = ArchiveCommentOf(op.session.Reader());
    } else {
      return false;  // the archive path names no archive of this session
    }
  }

  // A rewrite that would be refused is refused before the entry is written.
  bool rewritesArchive = !password.empty() || session.Writer() == nullptr;
  if (rewritesArchive && platform::CheckRewritable(state->archivePath, op.settings.growInPlace) !=
                             platform::LockOutcome::Locked)
    return false;
  // Beside the file the archive path names, where the next rewrite of it finds the
  // temporary archive should this process be killed before it is removed.
  if (!state->firstTemp.Create(platform::RewriteTarget(state->archivePath))) return false;
  state->tempWriter = ArchiveWriter::OpenDirect(state->firstTemp.Path());
  if (state->tempWriter == nullptr) {
    state->firstTemp.Remove();
    return false;
  }
  if (password.empty()) {
    state->route = AddRoute::Merge;
  } else {
    // The archive being created is finished (with its comment) before it is rewritten.
    op.session.Close();
    state->route = entryCount == 0 ? AddRoute::EncryptNew : AddRoute::EncryptAndMerge;
  }
  session.UseTemporaryWriter(state->tempWriter);
  return true;
}

ArchiveWriter* AddOperations::RouteWriter(const Operation& op, const RouteState& state) {
  if (state.route == AddRoute::Direct) return op.session.Writer();
  if (state.batched && !BatchStillThere(op, state)) return nullptr;
  return op.session.Writes(state.tempWriter) ? state.tempWriter : nullptr;
}

void AddOperations::FinishRoute(const Operation& op, RouteState* state) {
  if (state->route == AddRoute::Direct) return;
  if (state->batched) {
    // The entry stays in the temporary archive with the others until the add ends.
    if (!BatchStillThere(op, *state)) RaiseWriteError();
    if (op.session.Writes(state->tempWriter)) op.session.TakeBackWriter();
    state->tempWriter = nullptr;
    AddBatch& batch = *op.settings.addBatch;
    ++batch.finished;
    if (batch.writer->Position() >= AddBatchLimit) JoinBatch(op, true);
    return;
  }
  ArchiveWriter* writer = state->tempWriter;
  state->tempWriter = nullptr;
  op.session.TakeBackWriter();
  const char* tempComment =
      state->route == AddRoute::EncryptNew ? state->archiveComment.c_str() : "";
  int cause = 0;  // the system's error number behind a failure
  ArchiveResult result = ArchiveWriter::Close(writer, tempComment, &cause);

  if (result == Ok) {
    switch (state->route) {
      case AddRoute::Merge:
        op.session.Close();  // the reader lets go of the archive for the rewrite
        result = JoinArchive(*state, op.settings.growInPlace,
                             op.settings.addHostRules.replaceSameName, &cause);
        break;
      case AddRoute::EncryptNew:
        // The temporary archive, encrypted as it was written, is the new archive.
        result = CopyArchiveOver(state->firstTemp.Path(), state->archivePath, &cause);
        break;
      case AddRoute::EncryptAndMerge:
        result = JoinArchive(*state, op.settings.growInPlace,
                             op.settings.addHostRules.replaceSameName, &cause);
        break;
      case AddRoute::Direct:
        break;
    }
  }
  state->firstTemp.Remove();
  if (result != Ok) {
    // The rewrites leave the archive as it was; the session reads it again if it can.
    if (op.session.Reader() == nullptr) ReopenQuietly(op, state->archivePath);
    RaiseWriteError(cause);
  }
  OpenArchive(op.session, platform::AnsiToText(state->archivePath));
}

void AddOperations::AbandonRoute(const Operation& op, RouteState* state) {
  if (state->route == AddRoute::Direct) return;
  if (state->batched) {
    // The entries before this one go in now, as they would have one at a time.
    if (BatchStillThere(op, *state) && op.session.Writes(state->tempWriter))
      op.session.TakeBackWriter();
    state->tempWriter = nullptr;
    JoinBatch(op, false);
    return;
  }
  if (op.session.Writes(state->tempWriter)) {
    ArchiveWriter::Close(op.session.TakeBackWriter(), nullptr);
  }
  state->tempWriter = nullptr;
  state->firstTemp.Remove();
  // The encrypting routes closed the session; it goes back to reading the archive.
  bool sessionWasClosed = state->route != AddRoute::Merge;
  if (sessionWasClosed && !op.session.IsOpen()) ReopenQuietly(op, state->archivePath);
}

}  // namespace kolvane
