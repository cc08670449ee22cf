// The byte total of an AddFile argument, for the overall progress of the call.
#include "operations/add_operations.h"

namespace kolvane {

uint32_t AddOperations::FindTotalSize(const CKolvaneCtrl& control, const std::string& argument) {
  std::string trimmed = TrimWhiteSpace(argument);
  if (trimmed.empty()) return 0;
  ResolvedArgument resolved = ResolveAddArgument(trimmed, control.m_basePath, platform::IsFolder);
  if (!resolved.isPattern) {
    platform::FoundFile info;
    if (!platform::GetFileInfo(resolved.path, &info) || info.isFolder) return 0;
    return static_cast<uint32_t>(info.size);
  }
  uint32_t total = 0;  // wraps, as the 32-bit counters of the progress do
  WalkPattern(resolved.folderPart, resolved.mask, control.m_processSubfolders,
              [&total](const std::string&, const platform::FoundFile& file) {
                total += static_cast<uint32_t>(file.size);
                return 0;
              });
  return total;
}

}  // namespace kolvane
