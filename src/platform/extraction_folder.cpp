// The parts of ExtractionFolder that need no system call of their own.
#include "platform/extraction_folder.h"

#include "platform/extraction_paths.h"

namespace kolvane::platform {

bool ExtractionFolder::LinkStaysInside(std::string_view relative, std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
  // The folders the link stands in, then the target's steps from there.
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  std::string path;
  size_t depth = 0;
  size_t position = 0;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth)
    path.append(path.empty() ? "" : "/").append(name);
  position = 0;
  std::string_view name = NextComponent(target, &position);
  while (!name.empty()) {
    const std::string_view next = NextComponent(target, &position);
    if (name == "..") {
      if (depth == 0) return false;
      --depth;
      const size_t slash = path.rfind('/');
      path.erase(slash == std::string::npos ? 0 : slash);
    } else if (name != ".") {
      ++depth;
      path.append(path.empty() ? "" : "/").append(name);
      // A folder step that is a link already could lead anywhere; one that does not exist
      // yet is a folder this extraction may make.
      if (!next.empty()) {
        int fd = -1;
        const PlaceResult result = OpenFolders(path, false, &fd);
        if (result == PlaceResult::ThroughLink) return false;
        if (result == PlaceResult::Failed && !LastStepWasMissing()) return false;
      }
    }
    name = next;
  }
  return true;
}

void ExtractionFolder::FinishFolderLater(std::string_view relative,
                                         const PlacedSettings& settings) {
  pending_.push_back(PendingFolder{std::string(relative), settings});
}

}  // namespace kolvane::platform
