// The entry-information methods: each needs an archive open for reading, makes the asked
// entry current with GoToEntry and reads its central record afresh. A record that cannot be
// read reports zero values and empty text.
#include <algorithm>
#include <cstring>

#include "archive/read/entry_text.h"
#include "archive/read/archive_reader.h"
#include "archive/read/current_entry_text.h"
#include "archive/stored_text.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "kolvane/date_conversion.h"
#include "operations/add_operations.h"
#include "operations/session.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// The limits count bytes, not characters. A stored name of 300 bytes is reported by Filename from
// its first 255 at most.
constexpr uint32_t NameBufferSize = 255;
constexpr uint32_t CommentBufferSize = 255;
constexpr uint32_t GlobalCommentBufferSize = 2048;

// The current entry's record, its name and (when asked) its comment, each cut to its buffer
// and ending at its first NUL.
struct CurrentEntry {
  EntryInfo info;
  std::string name;
  std::string comment;
};

// Needs no terminator in the buffer: without a NUL all size bytes are taken. The five bytes "ab",
// NUL, "cd" give "ab".
std::string TextInBuffer(const char* buffer, size_t size) {
  const void* nul = std::memchr(buffer, 0, size);
  return std::string(buffer, nul ? static_cast<const char*>(nul) - buffer : size);
}

// Reads whichever entry the reader stands on, so the caller must position it first. A failed read
// gives an empty CurrentEntry and no error, which callers can't tell from an entry that really
// holds zeros. Stored bytes are cut before StoredEntryText converts them by the entry's flags, so
// the limit applies to the bytes in the archive and not to the converted text.
CurrentEntry FetchCurrentEntry(ArchiveReader* reader, bool withComment) {
  CurrentEntryText text;
  if (ReadCurrentEntryText(reader, withComment, &text) != Ok) return CurrentEntry{};
  CurrentEntry entry;
  entry.info = text.info;
  // A Unicode block's text is cut like the stored bytes, at a character's start.
  entry.name = text.nameFromBlock
                   ? CutTextAt(std::move(text.name), NameBufferSize)
                   : StoredEntryText(TextInBuffer(text.storedName.data(),
                                                  std::min<size_t>(text.storedName.size(),
                                                                   NameBufferSize)),
                                     entry.info.flags);
  if (withComment)
    entry.comment =
        text.commentFromBlock
            ? CutTextAt(std::move(text.comment), CommentBufferSize)
            : StoredEntryText(TextInBuffer(text.storedComment.data(),
                                           std::min<size_t>(text.storedComment.size(),
                                                            CommentBufferSize)),
                              entry.info.flags);
  return entry;
}

// A size as its 32-bit field holds it: the value itself (sizes from 2 GiB come out negative,
// as they always did), all ones for a size that needs ZIP64.
int32_t AsSizeField(int64_t size) {
  // The unsigned copy makes one comparison enough. 3000000000 stays below the limit and comes out
  // as -1294967296, while 5 GiB becomes all ones, which the host sees as -1.
  const uint64_t value = static_cast<uint64_t>(size);
  return static_cast<int32_t>(value >= 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(value));
}

}  // namespace

// Settle runs before the reader is tested, so the test sees the session as Settle leaves it.
// ThrowError must not return, because the lines after it use the reader without a further test;
// the methods below rely on the same order. A count of 0 can mean an empty archive or a failed
// read, and a count above INT32_MAX is capped so that it can't turn negative.
int32_t CKolvaneCtrl::FileCount() {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  GlobalInfo global;
  if (GetGlobalInfo(m_session->Reader(), &global) != Ok) return 0;
  return global.entryCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(global.entryCount);
}

Text CKolvaneCtrl::Filename(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  // This moves the session's shared position, so it must come directly before the fetch. The range
  // of rec is left to GoToEntry.
  m_session->GoToEntry(rec);
  return platform::AnsiToText(FetchCurrentEntry(m_session->Reader(), false).name);
}

// Settling, the open check and positioning all happen in FileSize64; only the narrowing is done
// here.
int32_t CKolvaneCtrl::FileSize(int32_t rec) {
  return AsSizeField(FileSize64(rec));
}

int32_t CKolvaneCtrl::FileSizeZ(int32_t rec) {
  return AsSizeField(FileSizeZ64(rec));
}

// Gives the whole size where FileSize can only answer -1.
int64_t CKolvaneCtrl::FileSize64(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  return static_cast<int64_t>(FetchCurrentEntry(m_session->Reader(), false).info.uncompressedSize);
}

int64_t CKolvaneCtrl::FileSizeZ64(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  return static_cast<int64_t>(FetchCurrentEntry(m_session->Reader(), false).info.compressedSize);
}

Date CKolvaneCtrl::FileDate(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  CurrentEntry entry = FetchCurrentEntry(m_session->Reader(), false);
  // After a failed read the zeroed time is still converted, so the host gets a date and no error.
  return CalendarTimeToDate(entry.info.entryTime);
}

Text CKolvaneCtrl::FileComment(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  // Passing true is what fills the comment; with false it would stay empty.
  return platform::AnsiToText(FetchCurrentEntry(m_session->Reader(), true).comment);
}

bool CKolvaneCtrl::IsCrypted(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  return (FetchCurrentEntry(m_session->Reader(), false).info.flags & FlagEncrypted) != 0;
}

int32_t CKolvaneCtrl::FileAttribute(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  // The cast keeps the 32 bits, so a value with the top bit set turns negative: 0x81A40000, a Unix
  // regular file with mode 0644, is reported as -2119958528.
  return static_cast<int32_t>(FetchCurrentEntry(m_session->Reader(), false).info.externalAttributes);
}

// Goes around FetchCurrentEntry, so the 255-byte cut that Filename applies is not made here.
Text CKolvaneCtrl::StoredName(int32_t rec) {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  m_session->GoToEntry(rec);
  CurrentEntryText text;
  if (ReadCurrentEntryText(m_session->Reader(), false, &text) != Ok) return Text();
  return platform::AnsiToText(text.name);
}

Text CKolvaneCtrl::GlobalComment() {
  AddOperations::Settle(Context(), false);
  if (m_session->Reader() == nullptr) ThrowError(ErrorZipNotOpen, TextZipNotOpen);
  char comment[GlobalCommentBufferSize] = {};
  int32_t length = GetGlobalComment(m_session->Reader(), comment, GlobalCommentBufferSize);
  if (length <= 0) return Text();
  // The length is capped at the buffer's size, so TextInBuffer can't read past its end: 3000 would
  // be taken as 2048.
  uint32_t stored = static_cast<uint32_t>(length) < GlobalCommentBufferSize
                        ? static_cast<uint32_t>(length)
                        : GlobalCommentBufferSize;
  return platform::AnsiToText(StoredUnflaggedText(TextInBuffer(comment, stored)));
}

}  // namespace kolvane
