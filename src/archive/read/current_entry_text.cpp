/*
 * Calls GetCurrentEntryInfo twice: the first call takes only the figures, and their lengths size
 * the buffers that the second fills. The stored bytes then become text with the help of the
 * entry's flags and extra field. Both calls must find the same entry, so the reader must not be
 * moved between them.
 */
#include "archive/read/current_entry_text.h"

#include <vector>

#include "archive/read/entry_text.h"

namespace kolvane {

ArchiveResult ReadCurrentEntryText(ArchiveReader* reader, bool withComment,
                                   CurrentEntryText* text) {
  CurrentEntryText read;
  ArchiveResult result = GetCurrentEntryInfo(reader, &read.info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (result != Ok) return result;
  // Buffers of the exact lengths: each part is copied whole and left unterminated.
  read.storedName.resize(read.info.nameLength);
  // Read even when no comment is wanted, since the name's conversion below needs it too.
  std::vector<unsigned char> extra(read.info.extraLength);
  if (withComment) read.storedComment.resize(read.info.commentLength);
  result = GetCurrentEntryInfo(reader, nullptr, read.storedName.data(), read.info.nameLength,
                               extra.data(), read.info.extraLength,
                               withComment ? read.storedComment.data() : nullptr,
                               withComment ? read.info.commentLength : 0);
  if (result != Ok) return result;
  read.name = EntryNameText(read.storedName, read.info.flags, extra.data(), extra.size(),
                            &read.nameFromBlock);
  if (withComment)
    read.comment = EntryCommentText(read.storedComment, read.info.flags, extra.data(),
                                    extra.size(), &read.commentFromBlock);
  *text = std::move(read);
  return Ok;
}

}  // namespace kolvane
