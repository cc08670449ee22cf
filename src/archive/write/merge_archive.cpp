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

}  // namespace

namespace {

// The rewrite shared by MergeArchive and MergeEntries: `count` entries, or exactly one for 0.
int32_t Merge(const std::string& targetPath, const std::string& sourcePath, size_t count,
              bool replaceSameName) {
  ArchiveRewrite rewrite(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  // A file that cannot be opened is reported before a layout that is refused.
  if (rewrite.opened == IoError || source.stream == nullptr) return MergeCannotOpen;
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
  if (copied != Ok || !rewrite.output.Commit()) return MergeCannotWrite;
  return 0;
}

}  // namespace

int32_t MergeArchive(const std::string& targetPath, const std::string& sourcePath,
                     bool replaceSameName) {
  return Merge(targetPath, sourcePath, 0, replaceSameName);
}

int32_t MergeEntries(const std::string& targetPath, const std::string& sourcePath, size_t count,
                     bool replaceSameName) {
  if (count == 0) return MergeRefused;
  return Merge(targetPath, sourcePath, count, replaceSameName);
}

int32_t CopyArchiveOver(const std::string& sourcePath, const std::string& targetPath) {
  ArchiveReplacement output(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  uint64_t size = 0;
  bool copied = source.stream != nullptr && output.IsOpen() &&
                platform::StreamSize(source.stream, &size) && output.Copy(source.stream, 0, size) &&
                output.Commit();
  return copied ? 0 : MergeCannotOpen;
}

}  // namespace kolvane
