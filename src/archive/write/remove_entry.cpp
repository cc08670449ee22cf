#include "archive/write/remove_entry.h"

#include <cstdio>
#include <vector>

#include "archive/write/archive_copy.h"
#include "archive/write/archive_layout.h"
#include "archive/write/archive_rewrite.h"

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

// The results of opening the rewrite are passed on as they are.
static_assert(RemoveCannotOpen == IoError && RemoveRefused == BadArchive);

namespace {

// Copies the archive without the entries `keep` leaves out and puts the copy in its place.
ArchiveResult RewriteKeeping(ArchiveRewrite& rewrite, const std::vector<bool>& keep,
                             RemovalOutcome* outcome) {
  const ArchiveLayout& layout = rewrite.layout;
  ArchiveResult copied = CopyArchive(rewrite.old.stream, layout, keep, {}, rewrite.output);
  if (copied == BadArchive) return RemoveRefused;
  if (copied != Ok || !rewrite.output.Commit()) {
    outcome->systemError = rewrite.output.SystemError();
    return RemoveCannotWrite;
  }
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
  ArchiveRewrite rewrite(archivePath);
  outcome->systemError = rewrite.systemError;
  if (rewrite.opened != Ok) return rewrite.opened;  // RemoveCannotOpen or RemoveRefused
  const ArchiveLayout& layout = rewrite.layout;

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
  return RewriteKeeping(rewrite, keep, outcome);
}

ArchiveResult RemoveEntriesNamed(const std::string& archivePath, const std::set<std::string>& names,
                                 RemovalOutcome* outcome, uint32_t* removed) {
  ArchiveRewrite rewrite(archivePath);
  outcome->systemError = rewrite.systemError;
  if (rewrite.opened != Ok) return rewrite.opened;  // RemoveCannotOpen or RemoveRefused
  const ArchiveLayout& layout = rewrite.layout;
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
  return RewriteKeeping(rewrite, keep, outcome);
}

}  // namespace kolvane
