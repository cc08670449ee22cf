// Both forms of the base folder rule are plain text rules, kept here side by side so that
// each build picks its own (see posix/base_path_posix.cpp) and both stay testable anywhere.
#include "platform/base_path.h"

namespace kolvane::platform {

std::string NormaliseRootedBasePath(std::string_view value) {
  if (value.empty()) return {};
  std::string folder = value.front() == '/' ? std::string(value) : std::string("/");
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string NormaliseDriveBasePath(std::string_view value) {
  if (value.empty()) return {};
  bool isUnc = value.size() >= 2 && value[0] == '\\' && value[1] == '\\';
  bool hasDrive = value.size() >= 2 && value[1] == ':';
  std::string folder = isUnc || hasDrive ? std::string(value) : std::string("c:\\");
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace kolvane::platform
