/*
 * Changes a target archive by preparing its whole new content and putting that in place in one
 * step. MergeArchive and MergeEntries both end in Merge, which opens target and source, reads the
 * incoming entries, marks the target entries to keep and hands all of it to CopyArchive.
 * CopyArchiveOver looks at no layout and copies the source's bytes from 0 to its size. On either
 * path Commit is reached only after the copy succeeded, and the system's error number travels
 * apart from the result.
 */
#include "archive/write/merge_archive.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "archive/write/archive_rewrite.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// The rewrite shared by MergeArchive and MergeEntries: `count` entries, or exactly one for 0.
// Its cause goes to `systemError`.
ArchiveResult Merge(const std::string& targetPath, const std::string& sourcePath, size_t count,
              bool replaceSameName, int& systemError) {
  ArchiveRewrite rewrite(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  // A file that cannot be opened is reported before a layout that is refused.
  if (rewrite.opened == IoError || source.stream == nullptr) {
    // The rewrite holds its own error number, since opening the source after it may have changed
    // the system's last one.
    systemError = rewrite.opened == IoError ? rewrite.systemError : platform::LastErrorNumber();
    return IoError;
  }
  // ReadIncomingEntry needs one slot to fill; ReadIncomingEntries clears the list and builds its
  // own.
  std::vector<IncomingEntry> incoming(1);
  const ArchiveResult taken = count == 0 ? ReadIncomingEntry(source.stream, &incoming[0])
                                         : ReadIncomingEntries(source.stream, count, &incoming);
  if (rewrite.opened != Ok || taken != Ok) return BadArchive;

  const ArchiveLayout& layout = rewrite.layout;
  std::vector<bool> keep(layout.entries.size(), true);
  if (replaceSameName) {
    // With a, b in the target and a, c coming in, keep becomes false, true: the old a goes, b
    // stays.
    DropEarlierNamesakes(&incoming);
    std::unordered_set<std::string> names;
    for (const IncomingEntry& entry : incoming) names.insert(entry.name);
    for (size_t i = 0; i < keep.size(); ++i) keep[i] = names.count(layout.entries[i].name) == 0;
  }
  ArchiveResult copied = CopyArchive(rewrite.old.stream, layout, keep, incoming, rewrite.output);
  if (copied == BadArchive) return BadArchive;
  if (copied != Ok || !rewrite.output.Commit()) {
    systemError = rewrite.output.SystemError();
    return WriteFailed;
  }
  return Ok;
}

ArchiveResult Merge(const std::string& targetPath, const std::string& sourcePath, size_t count,
              bool replaceSameName, int* systemError) {
  int cause = 0;
  const ArchiveResult result = Merge(targetPath, sourcePath, count, replaceSameName, cause);
  // Written whatever the result; `cause` is still 0 after Ok and BadArchive.
  if (systemError != nullptr) *systemError = cause;
  return result;
}

}  // namespace

ArchiveResult MergeArchive(const std::string& targetPath, const std::string& sourcePath,
                     bool replaceSameName, int* systemError) {
  return Merge(targetPath, sourcePath, 0, replaceSameName, systemError);
}

ArchiveResult MergeEntries(const std::string& targetPath, const std::string& sourcePath, size_t count,
                     bool replaceSameName, int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  // Merge takes 0 to mean exactly one entry, so a count of 0 must stop here. This return skips
  // Merge, hence the error number is cleared above.
  if (count == 0) return BadArchive;
  return Merge(targetPath, sourcePath, count, replaceSameName, systemError);
}

ArchiveResult CopyArchiveOver(const std::string& sourcePath, const std::string& targetPath,
                        int* systemError) {
  ArchiveReplacement output(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  // Read straight after the open, before a later call can change the system's last error.
  const int sourceError = source.stream == nullptr ? platform::LastErrorNumber() : 0;
  uint64_t size = 0;
  bool copied = false;
  int cause = 0;
  // The first step that fails gives the cause, a source that cannot be opened before a target that
  // cannot be replaced. A failed write ends as IoError here, not as WriteFailed.
  if (source.stream == nullptr)
    cause = sourceError;
  else if (!output.IsOpen())
    cause = output.SystemError();
  else if (!platform::StreamSize(source.stream, &size))
    cause = platform::LastErrorNumber();
  else if (output.Copy(source.stream, 0, size) && output.Commit())
    copied = true;
  else
    cause = output.SystemError();
  if (systemError != nullptr) *systemError = cause;
  return copied ? Ok : IoError;
}

}  // namespace kolvane
