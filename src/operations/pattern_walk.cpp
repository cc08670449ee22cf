// The recursive file search behind patterns and folders.
#include "operations/add_operations.h"

namespace kolvane {

namespace {

// The folders on the way down from the walk's start, to stop at symbolic-link cycles.
struct FolderChain {
  platform::FolderIdentity identity;
  const FolderChain* parent = nullptr;
  bool Contains(const platform::FolderIdentity& other) const {
    for (const FolderChain* link = this; link != nullptr; link = link->parent)
      if (link->identity == other) return true;
    return false;
  }
};

int32_t WalkFolder(const std::string& folderPart, const std::string& mask, const bool& subfolders,
                   const FileVisitor& visit, const FolderChain* above, bool linksAsLinks,
                   const EmptyFolderVisitor* emptyFolder) {
  FolderChain here;
  if (!platform::GetFolderIdentity(folderPart.empty() ? "." : folderPart, &here.identity))
    return 0;
  if (above != nullptr && above->Contains(here.identity)) return 0;
  here.parent = above;

  // With subfolders every folder is listed, so that the mask selects files only.
  std::vector<platform::FoundFile> found;
  if (!platform::FindFiles(folderPart, subfolders ? "*" : mask, &found, linksAsLinks)) return 0;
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

}  // namespace

int32_t WalkPattern(const std::string& folderPart, const std::string& mask,
                    const bool& subfolders, const FileVisitor& visit, bool linksAsLinks,
                    const EmptyFolderVisitor* emptyFolder) {
  return WalkFolder(folderPart, mask, subfolders, visit, nullptr, linksAsLinks, emptyFolder);
}

}  // namespace kolvane
