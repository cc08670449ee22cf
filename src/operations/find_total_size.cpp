// The byte total of an AddFile argument, for the overall progress of the call.
#include "operations/add_operations.h"

namespace kolvane {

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
  WalkPattern(resolved.folderPart, resolved.mask, control.m_processSubfolders,
              [&total](const std::string&, const platform::FoundFile& file) {
                total += file.size;
                return 0;
              },
              control.m_storeLinks);
  return total;
}

}  // namespace kolvane
