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

constexpr int32_t MergeCannotOpen = -1;
constexpr int32_t MergeRefused = -2;
constexpr int32_t MergeCannotWrite = -3;

// The rewrite shared by MergeArchive and MergeEntries: `count` entries, or exactly one for 0.
// Its cause goes to `systemError`.
int32_t Merge(const std::string& targetPath, const std::string& sourcePath, size_t count,
              bool replaceSameName, int& systemError) {
  ArchiveRewrite rewrite(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  // A file that cannot be opened is reported before a layout that is refused.
  if (rewrite.opened == IoError || source.stream == nullptr) {
    systemError = rewrite.opened == IoError ? rewrite.systemError : platform::LastErrorNumber();
    return MergeCannotOpen;
  }
  std::vector<IncomingEntry> incoming(1);
  const ArchiveResult taken = count == 0 ? ReadIncomingEntry(source.stream, &incoming[0])
                                         : ReadIncomingEntries(source.stream, count, &incoming);
  if (rewrite.opened != Ok || taken != Ok) return MergeRefused;

  const ArchiveLayout& layout = rewrite.layout;
  std::vector<bool> keep(layout.entries.size(), true);
  if (replaceSameName) {
    DropEarlierNamesakes(&incoming);
    std::unordered_set<std::string> names;
    for (const IncomingEntry& entry : incoming) names.insert(entry.name);
    for (size_t i = 0; i < keep.size(); ++i) keep[i] = names.count(layout.entries[i].name) == 0;
  }
  ArchiveResult copied = CopyArchive(rewrite.old.stream, layout, keep, incoming, rewrite.output);
  if (copied == BadArchive) return MergeRefused;
  if (copied != Ok || !rewrite.output.Commit()) {
    systemError = rewrite.output.SystemError();
    return MergeCannotWrite;
  }
  return 0;
}

int32_t Merge(const std::string& targetPath, const std::string& sourcePath, size_t count,
              bool replaceSameName, int* systemError) {
  int cause = 0;
  const int32_t result = Merge(targetPath, sourcePath, count, replaceSameName, cause);
  if (systemError != nullptr) *systemError = cause;
  return result;
}

}  // namespace

int32_t MergeArchive(const std::string& targetPath, const std::string& sourcePath,
                     bool replaceSameName, int* systemError) {
  return Merge(targetPath, sourcePath, 0, replaceSameName, systemError);
}

int32_t MergeEntries(const std::string& targetPath, const std::string& sourcePath, size_t count,
                     bool replaceSameName, int* systemError) {
  if (systemError != nullptr) *systemError = 0;
  if (count == 0) return MergeRefused;
  return Merge(targetPath, sourcePath, count, replaceSameName, systemError);
}

int32_t CopyArchiveOver(const std::string& sourcePath, const std::string& targetPath,
                        int* systemError) {
  ArchiveReplacement output(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  const int sourceError = source.stream == nullptr ? platform::LastErrorNumber() : 0;
  uint64_t size = 0;
  bool copied = false;
  int cause = 0;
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
  return copied ? 0 : MergeCannotOpen;
}

}  // namespace kolvane
