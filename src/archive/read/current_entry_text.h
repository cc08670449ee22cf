// The current entry's name and comment as the program's text (see archive/read/entry_text.h),
// read from its whole central record: the name and comment in full and the extra field that
// may hold their UTF-8 forms.
#pragma once

#include <string>

#include "archive/archive_types.h"
#include "archive/read/archive_reader.h"

namespace kolvane {

struct CurrentEntryText {
  EntryInfo info;
  std::string storedName;     // the header's bytes, whole
  std::string storedComment;  // likewise; read only when asked for
  std::string name;           // the entry's name as text
  std::string comment;        // the entry's comment as text, when asked for
  bool nameFromBlock = false;     // name is the Unicode path block's text
  bool commentFromBlock = false;  // comment is the Unicode comment block's text
};

// Ok with *text filled, or the reader's failure with *text untouched.
ArchiveResult ReadCurrentEntryText(ArchiveReader* reader, bool withComment,
                                   CurrentEntryText* text);

}  // namespace kolvane
