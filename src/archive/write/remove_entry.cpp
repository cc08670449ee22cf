#include "archive/write/remove_entry.h"

#include <cstdio>
#include <vector>

#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

bool NamesEqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) !=
        AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

namespace {

// Copies the archive without the entries `keep` leaves out and puts the copy in its place.
ArchiveResult RewriteKeeping(FILE* archive, const ArchiveLayout& layout,
                             const std::vector<bool>& keep, RewriteOutput& output,
                             RemovalOutcome* outcome) {
  ArchiveResult copied = CopyArchive(archive, layout, keep, nullptr, output);
  if (copied == BadArchive) return RemoveRefused;
  if (copied != Ok || !output.Commit()) return RemoveCannotWrite;
  uint32_t left = 0;
  for (bool kept : keep) left += kept ? 1 : 0;
  outcome->entriesLeft = left;
  outcome->comment = ArchiveComment(layout);
  outcome->prefixLength = layout.prefixEnd;
  return Ok;
}

}  // namespace

ArchiveResult RemoveEntry(const std::string& archivePath, const std::string& name,
                          RemovalOutcome* outcome) {
  RewriteOutput output(archivePath);  // the lock first: no other rewrite changes it meanwhile
  if (!output.IsOpen()) return RemoveCannotOpen;
  ScopedStream archive{platform::OpenSharedRead(archivePath)};
  if (archive.stream == nullptr) return RemoveCannotOpen;

  ArchiveLayout layout;
  if (ReadArchiveLayout(archive.stream, &layout) != Ok) return RemoveRefused;

  // The entry to remove is the matching one that lies last in the file; an entry of exactly
  // that name wins over those that differ only in case.
  bool found = false;
  bool foundExact = false;
  size_t removed = 0;
  for (size_t index : layout.fileOrder) {
    const std::string& stored = layout.entries[index].name;
    const bool exact = stored == name;
    if ((exact || (!foundExact && NamesEqualIgnoringAsciiCase(stored, name)))) {
      found = true;
      foundExact = foundExact || exact;
      removed = index;
    }
  }
  if (!found) return RemoveNotFound;

  std::vector<bool> keep(layout.entries.size(), true);
  keep[removed] = false;
  return RewriteKeeping(archive.stream, layout, keep, output, outcome);
}

ArchiveResult RemoveEntriesNamed(const std::string& archivePath, const std::set<std::string>& names,
                                 RemovalOutcome* outcome, uint32_t* removed) {
  RewriteOutput output(archivePath);  // the lock first: no other rewrite changes it meanwhile
  if (!output.IsOpen()) return RemoveCannotOpen;
  ScopedStream archive{platform::OpenSharedRead(archivePath)};
  if (archive.stream == nullptr) return RemoveCannotOpen;

  ArchiveLayout layout;
  if (ReadArchiveLayout(archive.stream, &layout) != Ok) return RemoveRefused;
  std::vector<bool> keep(layout.entries.size(), true);
  uint32_t count = 0;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    if (names.count(layout.entries[i].name) != 0) {
      keep[i] = false;
      ++count;
    }
  }
  if (count == 0) return RemoveNotFound;
  if (removed != nullptr) *removed = count;
  return RewriteKeeping(archive.stream, layout, keep, output, outcome);
}

}  // namespace kolvane
