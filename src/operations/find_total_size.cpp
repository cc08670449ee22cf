// The byte total of an AddFile argument, for the overall progress of the call.
#include "operations/add_operations.h"

namespace kolvane {

// Appends to files without clearing it, so the recursive calls for a semicolon list gather into
// one vector; a file named twice is listed twice.
void AddOperations::ListFiles(const CKolvaneCtrl& control, const std::string& argument,
                              std::vector<PlannedFile>* files) {
  std::string trimmed = TrimWhiteSpace(argument);
  if (trimmed.empty()) return;
  if (trimmed.find(';') != std::string::npos) {
    for (const std::string& item : SplitAddList(trimmed)) ListFiles(control, item, files);
    return;
  }
  ResolvedArgument resolved = ResolveAddArgument(trimmed, control.m_basePath, platform::IsFolder);
  if (!resolved.isPattern) {
    platform::FoundFile info;
    // A folder, or a path whose information cannot be read, adds nothing and raises no error.
    if (platform::GetFileInfo(resolved.path, &info) && !info.isFolder)
      files->push_back({resolved.path, info.size});
    return;
  }
  WalkPattern(resolved.folderPart, resolved.mask, control.m_processSubfolders,
              [files](const std::string& path, const platform::FoundFile& file) {
                files->push_back({path, file.size});
                // Zero keeps the walk going; any other value would end it at this file.
                return 0;
              },
              control.m_storeLinks);
}

// Adds up sizes without keeping a list, and takes the argument as one item: unlike ListFiles, it
// does not split at semicolons.
uint64_t AddOperations::FindTotalSize(const CKolvaneCtrl& control, const std::string& argument) {
  std::string trimmed = TrimWhiteSpace(argument);
  if (trimmed.empty()) return 0;
  ResolvedArgument resolved = ResolveAddArgument(trimmed, control.m_basePath, platform::IsFolder);
  if (!resolved.isPattern) {
    platform::FoundFile info;
    if (!platform::GetFileInfo(resolved.path, &info) || info.isFolder) return 0;
    return info.size;
  }
  uint64_t total = 0;
  // The same walk settings as in ListFiles select the same files; matches of 100 and 250 bytes
  // give 350.
  WalkPattern(resolved.folderPart, resolved.mask, control.m_processSubfolders,
              [&total](const std::string&, const platform::FoundFile& file) {
                total += file.size;
                return 0;
              },
              control.m_storeLinks);
  return total;
}

}  // namespace kolvane
