/*
 * Holds the handle that DllMain stores at process attach, from which the module's path and then
 * its type library are derived. Objects and locks meet in one atomic count, so they may come and
 * go on different threads. TypeInfoOf borrows the library for one lookup and releases it again.
 */
#include "com/com_module.h"

#include <atomic>

namespace kolvane::com {

namespace {

HINSTANCE g_instance = nullptr;
std::atomic<long> g_uses{0};

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(g_instance, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A result equal to the buffer size means the path was cut off, so the buffer doubles: 260,
    // 520, 1040.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void LockModule() { ++g_uses; }
void UnlockModule() { --g_uses; }
bool ModuleInUse() { return g_uses > 0; }

ITypeLib* TypeLibrary() {
  static ITypeLib* library = [] {
    ITypeLib* loaded = nullptr;
    if (FAILED(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &loaded))) return static_cast<ITypeLib*>(nullptr);
    return loaded;
  }();
  if (library != nullptr) library->AddRef();
  return library;
}

ITypeInfo* TypeInfoOf(const GUID& guid) {
  ITypeLib* library = TypeLibrary();
  if (library == nullptr) return nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(guid, &info))) info = nullptr;
  library->Release();
  return info;
}

}  // namespace kolvane::com

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    kolvane::com::g_instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
