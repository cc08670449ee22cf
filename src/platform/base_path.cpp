// Both forms of the base folder rule are plain text rules, kept here side by side so that
// each build picks its own (see posix/base_path_posix.cpp) and both stay testable anywhere.
#include "platform/base_path.h"

namespace kolvane::platform {

namespace {

bool IsUnc(std::string_view path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}
bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// "D:" of "D:\work", "\\server\share" of "\\server\share\work"; empty for anything else.
std::string_view RootOf(std::string_view folder) {
  if (HasDrive(folder)) return folder.substr(0, 2);
  if (!IsUnc(folder)) return {};
  const size_t server = folder.find('\\', 2);
  if (server == std::string_view::npos) return folder;
  const size_t share = folder.find('\\', server + 1);
  return share == std::string_view::npos ? folder : folder.substr(0, share);
}

}  // namespace

std::string NormaliseRootedBasePath(std::string_view value, std::string_view currentFolder) {
  if (value.empty()) return {};
  std::string folder;
  if (value.front() == '/') {
    folder = value;
  } else if (!currentFolder.empty() && currentFolder.front() == '/') {
    folder = currentFolder;
    if (folder.back() != '/') folder += '/';
    folder += value;
  } else {
    folder = "/";
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string NormaliseDriveBasePath(std::string_view value, std::string_view currentFolder) {
  if (value.empty()) return {};
  std::string folder;
  const std::string_view root = RootOf(currentFolder);
  if (IsUnc(value) || HasDrive(value)) {
    folder = value;
  } else if (root.empty()) {
    folder = "c:\\";
  } else if (value.front() == '\\' || value.front() == '/') {
    folder = std::string(root) + std::string(value);
  } else {
    folder = currentFolder;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    folder += value;
  }
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace kolvane::platform
