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
// archives, else through a new copy.
int32_t JoinArchive(const RouteState& state, bool grow, bool replaceSameName) {
  return grow ? GrowArchive(state.archivePath, state.firstTemp.Path(), replaceSameName)
              : MergeArchive(state.archivePath, state.firstTemp.Path(), replaceSameName);
}

}  // namespace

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
  return op.session.Writes(state.tempWriter) ? state.tempWriter : nullptr;
}

void AddOperations::FinishRoute(const Operation& op, RouteState* state) {
  if (state->route == AddRoute::Direct) return;
  ArchiveWriter* writer = state->tempWriter;
  state->tempWriter = nullptr;
  op.session.TakeBackWriter();
  const char* tempComment =
      state->route == AddRoute::EncryptNew ? state->archiveComment.c_str() : "";
  int32_t result = ArchiveWriter::Close(writer, tempComment) == Ok ? 0 : -1;

  if (result == 0) {
    switch (state->route) {
      case AddRoute::Merge:
        op.session.Close();  // the reader lets go of the archive for the rewrite
        result =
            JoinArchive(*state, op.settings.growInPlace, op.settings.addHostRules.replaceSameName);
        break;
      case AddRoute::EncryptNew:
        // The temporary archive, encrypted as it was written, is the new archive.
        result = CopyArchiveOver(state->firstTemp.Path(), state->archivePath);
        break;
      case AddRoute::EncryptAndMerge:
        result =
            JoinArchive(*state, op.settings.growInPlace, op.settings.addHostRules.replaceSameName);
        break;
      case AddRoute::Direct:
        break;
    }
  }
  state->firstTemp.Remove();
  if (result != 0) {
    // The rewrites leave the archive as it was; the session reads it again if it can.
    if (op.session.Reader() == nullptr) ReopenQuietly(op, state->archivePath);
    RaiseWriteError();
  }
  OpenArchive(op.session, platform::AnsiToText(state->archivePath));
}

void AddOperations::AbandonRoute(const Operation& op, RouteState* state) {
  if (state->route == AddRoute::Direct) return;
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
