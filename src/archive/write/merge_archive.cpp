#include "archive/write/merge_archive.h"

#include <cstdio>

#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr int32_t MergeCannotOpen = -1;
constexpr int32_t MergeRefused = -2;
constexpr int32_t MergeCannotWrite = -3;

}  // namespace

int32_t MergeArchive(const std::string& targetPath, const std::string& sourcePath,
                     bool replaceSameName) {
  RewriteOutput output(targetPath);  // the lock first: no other rewrite changes it meanwhile
  if (!output.IsOpen()) return MergeCannotOpen;
  ScopedStream target{platform::OpenSharedRead(targetPath)};
  ScopedStream source{platform::OpenRead(sourcePath)};
  if (target.stream == nullptr || source.stream == nullptr) return MergeCannotOpen;

  IncomingEntry incoming;
  if (ReadIncomingEntry(source.stream, &incoming) != Ok) return MergeRefused;
  ArchiveLayout targetLayout;
  if (ReadArchiveLayout(target.stream, &targetLayout) != Ok) return MergeRefused;

  std::vector<bool> keep(targetLayout.entries.size(), true);
  if (replaceSameName)
    for (size_t i = 0; i < keep.size(); ++i)
      keep[i] = targetLayout.entries[i].name != incoming.name;
  ArchiveResult copied = CopyArchive(target.stream, targetLayout, keep, &incoming, output);
  if (copied == BadArchive) return MergeRefused;
  if (copied != Ok || !output.Commit()) return MergeCannotWrite;
  return 0;
}

int32_t CopyArchiveOver(const std::string& sourcePath, const std::string& targetPath) {
  RewriteOutput output(targetPath);
  ScopedStream source{platform::OpenRead(sourcePath)};
  uint64_t size = 0;
  bool copied = source.stream != nullptr && output.IsOpen() &&
                platform::StreamSize(source.stream, &size) && output.Copy(source.stream, 0, size) &&
                output.Commit();
  return copied ? 0 : MergeCannotOpen;
}

}  // namespace kolvane
