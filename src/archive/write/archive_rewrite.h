// An existing archive opened to be rewritten through a ArchiveReplacement: the rewrite lock and the
// temporary file are taken first, and only then is the old content opened and its layout read,
// so that no other rewrite changes it in between.
#pragma once

#include <string>

#include "archive/archive_types.h"
#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"

namespace kolvane {

struct ArchiveRewrite {
  // Takes the lock of the archive at `path` (a symbolic link: of the file it names) and a
  // temporary file beside it, then opens the archive and reads its layout.
  explicit ArchiveRewrite(const std::string& path);
  ArchiveRewrite(const ArchiveRewrite&) = delete;
  ArchiveRewrite& operator=(const ArchiveRewrite&) = delete;

  ArchiveReplacement output;  // the new content, holding the lock (declared first: made first)
  ScopedStream old;      // the old content, open for reading
  ArchiveLayout layout;  // of the old content
  // Ok; IoError when the lock, the temporary file or the archive could not be had; BadArchive
  // when the layout could not be read or is not one to rewrite safely.
  ArchiveResult opened = IoError;
  int systemError = 0;  // beside IoError: the system's error number of the step that failed
};

}  // namespace kolvane
