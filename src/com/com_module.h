// The in-process server module KOLVANE.OCX: its instance, its path, the count of live objects
// and server locks that decides whether it may be unloaded, and its own type library.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "kolvane/dispatch.h"

namespace kolvane::com {

HINSTANCE ModuleInstance();
// The module's full path, as Windows loaded it.
std::wstring ModulePath();

void LockModule();
void UnlockModule();
bool ModuleInUse();

// The module's embedded type library (resource TYPELIB 1), loaded once; nullptr when it
// cannot be loaded. The caller gets its own reference.
ITypeLib* TypeLibrary();
// The type information of `guid` in it; nullptr when there is none.
ITypeInfo* TypeInfoOf(const GUID& guid);

inline GUID ToGuid(const Guid& guid) {
  GUID result;
  result.Data1 = guid.data1;
  result.Data2 = guid.data2;
  result.Data3 = guid.data3;
  for (int i = 0; i < 8; ++i) result.Data4[i] = guid.data4[i];
  return result;
}

// An object counted in the module's use while it lives.
struct ModuleUse {
  ModuleUse() { LockModule(); }
  ~ModuleUse() { UnlockModule(); }
  ModuleUse(const ModuleUse&) = delete;
  ModuleUse& operator=(const ModuleUse&) = delete;
};

}  // namespace kolvane::com
