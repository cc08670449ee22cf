// On Windows the self-extractor stub is the resource BINARY "SFX_EXE" of the module that
// holds this code (KOLVANE.OCX, or a program that links the control in). Each step that
// fails shows its number ("1" to "4") in a message box, and the stub is then missing.
#include <windows.h>

#include "platform/component_name.h"
#include "platform/embedded_stub.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void ShowStep(const wchar_t* number) {
  MessageBoxW(nullptr, number, WidePath(ComponentName()).c_str(), MB_OK);
}

}  // namespace

std::span<const uint8_t> EmbeddedStubBytes() {
  HMODULE module = ThisModule();
  HRSRC found = FindResourceW(module, L"SFX_EXE", L"BINARY");
  if (found == nullptr) ShowStep(L"1");
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  if (loaded == nullptr) ShowStep(L"2");
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (size == 0) ShowStep(L"3");
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) ShowStep(L"4");
  if (bytes == nullptr || size == 0) return {};
  return {static_cast<const uint8_t*>(bytes), size};
}

}  // namespace kolvane::platform
