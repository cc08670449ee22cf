// The recursive file search behind patterns and folders, made as it goes or taken once and
// gone through later.
#include "operations/add_operations.h"

namespace kolvane {

namespace {

// The folders on the way down from the walk's start, to stop at symbolic-link cycles.
struct FolderChain {
  platform::FolderIdentity identity;
  // Points at a local of the calling WalkFolder or RecordFolder, so a chain is valid only while
  // those calls are still on the stack.
  const FolderChain* parent = nullptr;
  bool Contains(const platform::FolderIdentity& other) const {
    for (const FolderChain* link = this; link != nullptr; link = link->parent)
      if (link->identity == other) return true;
    return false;
  }
};

// Visits depth first, in listing order. `subfolders` is a reference read again at each folder, so
// a visitor that changes the caller's flag alters the rest of the walk; a nonzero result from a
// visitor ends it.
int32_t WalkFolder(const std::string& folderPart, const std::string& mask, const bool& subfolders,
                   const FileVisitor& visit, const FolderChain* above, bool linksAsLinks,
                   const EmptyFolderVisitor* emptyFolder) {
  FolderChain here;
  if (!platform::GetFolderIdentity(folderPart.empty() ? "." : folderPart, &here.identity))
    return 0;
  // Only folders on the way down are compared: with a followed link a/loop to a, the walk stops on
  // entering a/loop/, while a folder reached through two sibling links is walked twice.
  if (above != nullptr && above->Contains(here.identity)) return 0;
  here.parent = above;

  // With subfolders every folder is listed, so that the mask selects files only.
  std::vector<platform::FoundFile> found;
  if (!platform::FindFiles(folderPart, subfolders ? "*" : mask, &found, linksAsLinks)) return 0;
  // With mask "*" the listing was unfiltered whichever way `subfolders` stood, so no matches means
  // an empty folder rather than one without matching files.
  if (found.empty() && emptyFolder != nullptr && mask == "*") return (*emptyFolder)(folderPart);
  for (const platform::FoundFile& match : found) {
    int32_t result = 0;
    if (match.isFolder) {
      if (subfolders)
        result = WalkFolder(folderPart + match.name + "/", mask, subfolders, visit, &here,
                            linksAsLinks, emptyFolder);
    } else if (platform::MatchesMask(match.name, mask)) {
      result = visit(folderPart + match.name, match);
    }
    if (result != 0) return result;
  }
  return 0;
}

// Lists `folderPart` and, while `subfolders`, the folders below it into `steps`, as
// WalkFolder would visit them.
void RecordFolder(const std::string& folderPart, const std::string& mask, bool subfolders,
                  bool linksAsLinks, const FolderChain* above,
                  std::vector<PatternWalk::Step>* steps) {
  FolderChain here;
  if (!platform::GetFolderIdentity(folderPart.empty() ? "." : folderPart, &here.identity)) return;
  if (above != nullptr && above->Contains(here.identity)) return;
  here.parent = above;
  std::vector<platform::FoundFile> found;
  if (!platform::FindFiles(folderPart, subfolders ? "*" : mask, &found, linksAsLinks)) return;
  for (platform::FoundFile& match : found) {
    if (match.isFolder) {
      std::string path = folderPart + match.name + "/";
      // Leaves a marker instead of descending, so that Replay can still walk the folder if
      // `subfolders` has been turned on by then.
      if (!subfolders) {
        steps->push_back({PatternWalk::Step::UnlistedFolder, std::move(path), std::move(match)});
        continue;
      }
      // Kept as an index because the recursion appends to the same vector and may reallocate it,
      // which would invalidate a reference. `end` is filled in afterwards: a folder at step 3 with
      // two files below it gets end 6.
      const size_t folder = steps->size();
      steps->push_back({PatternWalk::Step::Folder, path, std::move(match)});
      RecordFolder(path, mask, subfolders, linksAsLinks, &here, steps);
      (*steps)[folder].end = steps->size();
    } else if (platform::MatchesMask(match.name, mask)) {
      std::string path = folderPart + match.name;
      steps->push_back({PatternWalk::Step::File, std::move(path), std::move(match)});
    }
  }
}

}  // namespace

int32_t WalkPattern(const std::string& folderPart, const std::string& mask,
                    const bool& subfolders, const FileVisitor& visit, bool linksAsLinks,
                    const EmptyFolderVisitor* emptyFolder) {
  return WalkFolder(folderPart, mask, subfolders, visit, nullptr, linksAsLinks, emptyFolder);
}

PatternWalk::PatternWalk(const std::string& folderPart, std::string mask, bool subfolders,
                         bool linksAsLinks)
    : mask_(std::move(mask)), linksAsLinks_(linksAsLinks) {
  RecordFolder(folderPart, mask_, subfolders, linksAsLinks, nullptr, &steps_);
}

int32_t PatternWalk::Replay(const bool& subfolders, const FileVisitor& visit) const {
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    int32_t result = 0;
    switch (step.kind) {
      case Step::File:
        result = visit(step.path, step.info);
        break;
      case Step::Folder:
        // One short of `end` because the loop's ++i follows: with end 6, i becomes 5 and step 6
        // comes next.
        if (!subfolders) i = step.end - 1;  // not entered, as a walk made now would not
        break;
      case Step::UnlistedFolder:
        if (subfolders) result = WalkPattern(step.path, mask_, subfolders, visit, linksAsLinks_);
        break;
    }
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace kolvane
