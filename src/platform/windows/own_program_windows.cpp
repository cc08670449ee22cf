/*
 * Finds the path of the running executable and opens that file for binary reading.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/own_program.h"

namespace kolvane::platform {

FILE* OpenOwnProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return nullptr;
    // A truncated path returns the whole buffer size, so 260 means another try with 520.
    if (length < path.size()) {
      path.resize(length);
      return _wfopen(path.c_str(), L"rb");
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace kolvane::platform
