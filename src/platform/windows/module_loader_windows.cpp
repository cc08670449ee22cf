/*
 * Loads modules at run time, looks up their symbols, finds the file that a piece of code was
 * loaded from, and reads and sets environment variables. A handle from LoadModule is what
 * FindModuleSymbol expects. Texts that Windows returns are fetched into a sized buffer, cut to
 * their real length and converted to narrow strings; an empty string reports failure.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/module_loader.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

void* LoadModule(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryW(WidePath(path).c_str());
  if (module == nullptr && error != nullptr)
    *error = "cannot load module (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}

void* FindModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// `address` may be any place inside the module. The reference count is left alone, so there is
// nothing to release.
std::string ModulePathOf(const void* address) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(address), &module) == 0)
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return AnsiFromWide(path);
    }
    // A length equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // 520, ...) until it fits.
    path.resize(path.size() * 2);
  }
}

// An unset variable and an empty one both give an empty string.
std::string GetEnvironmentValue(const char* name) {
  const std::wstring wideName = WidePath(name);
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return AnsiFromWide(value);
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  // Both the process block (for what the process loads) and the C runtime's copy.
  const std::wstring wideName = WidePath(name);
  const std::wstring wideValue = WidePath(value);
  return SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str()) != 0 &&
         _wputenv_s(wideName.c_str(), wideValue.c_str()) == 0;
}

std::string HomeFolder() { return GetEnvironmentValue("USERPROFILE"); }

}  // namespace kolvane::platform
