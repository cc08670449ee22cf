// DllRegisterServer and DllUnregisterServer: the module's type library, then the registry
// entries of the control class and of its property page's under HKEY_CLASSES_ROOT.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "com/com_module.h"
#include "com/property_page.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring GuidText(const Guid& guid) { return Wide(GuidToString(guid)); }

// The type name: string resource 1.
std::wstring TypeName() {
  wchar_t buffer[256];
  const int length = LoadStringW(ModuleInstance(), 1, buffer, 256);
  return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : Wide(KolvaneTypeName);
}

bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result = RegSetValueExW(handle, name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

bool CreateKey(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

// Removes the key with everything below it; true also when it was not there.
bool DeleteTree(const std::wstring& key) {
  const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// The registry view of the other architecture's module: 64-bit Windows keeps the classes of
// 32-bit modules apart from those of 64-bit ones, and shares ProgIDs and type libraries. On
// 32-bit Windows the flag is ignored and names this module's own view.
constexpr REGSAM OtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

bool KeyExists(const std::wstring& key, REGSAM view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

const std::wstring ClassKey() { return L"CLSID\\" + GuidText(ClsidKolvane); }
const std::wstring ProgIdKey() { return Wide(KolvaneProgId); }

std::wstring PageKey() {
  wchar_t text[40] = {};
  StringFromGUID2(PropertyPageClsid(), text, 40);
  return std::wstring(L"CLSID\\") + text;
}

// The property page's class, which property frames create by its CLSID.
bool RegisterPage() {
  const std::wstring key = PageKey();
  if (!DeleteTree(key)) return false;
  return SetValue(key, nullptr, L"Kolvane Control Property Page") &&
         SetValue(key + L"\\InprocServer32", nullptr, ModulePath()) &&
         SetValue(key + L"\\InprocServer32", L"ThreadingModel", Wide(KolvaneThreadingModel));
}

bool RegisterClass() {
  const std::wstring path = ModulePath();
  const std::wstring name = TypeName();
  const std::wstring key = ClassKey();
  // Nothing stale survives a second registration.
  if (!DeleteTree(ProgIdKey()) || !DeleteTree(key)) return false;
  return SetValue(ProgIdKey(), nullptr, name) &&
         SetValue(ProgIdKey() + L"\\CLSID", nullptr, GuidText(ClsidKolvane)) &&
         SetValue(key, nullptr, name) && SetValue(key + L"\\ProgID", nullptr, ProgIdKey()) &&
         SetValue(key + L"\\InprocServer32", nullptr, path) &&
         SetValue(key + L"\\InprocServer32", L"ThreadingModel", Wide(KolvaneThreadingModel)) &&
         SetValue(key + L"\\ToolboxBitmap32", nullptr,
                  path + L", " + std::to_wstring(KolvaneToolboxBitmapId)) &&
         SetValue(key + L"\\MiscStatus", nullptr, L"0") &&
         SetValue(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(KolvaneMiscStatus)) &&
         CreateKey(key + L"\\Control") &&
         SetValue(key + L"\\TypeLib", nullptr, GuidText(LibidKolvane)) &&
         SetValue(key + L"\\Version", nullptr, Wide(KolvaneTypeLibVersion));
}

bool RegisterLibrary() {
  ITypeLib* library = TypeLibrary();
  if (library == nullptr) return false;
  std::wstring path = ModulePath();
  std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
  const HRESULT result = RegisterTypeLib(library, path.data(), folder.data());
  library->Release();
  return SUCCEEDED(result);
}

// The library's key for one system: TypeLib\{libid}\1.0\<locale in hex>\win32 or win64.
std::wstring LibraryKey(LCID locale, SYSKIND system) {
  std::wstring hex;
  do {
    hex.insert(hex.begin(), L"0123456789abcdef"[locale % 16]);
    locale /= 16;
  } while (locale != 0);
  return L"TypeLib\\" + GuidText(LibidKolvane) + L"\\1.0\\" + hex +
         (system == SYS_WIN64 ? L"\\win64" : L"\\win32");
}

// By the identifier and version 1.0, with the locale and system that the library declares
// and registration wrote (U.S. English; win32 or win64). While the other architecture's
// module is registered too, only this system's key goes: UnRegisterTypeLib would also remove
// the interface keys (of both registry views) that the other module's clients use.
bool UnregisterLibrary() {
  ITypeLib* library = TypeLibrary();
  if (library == nullptr) return false;
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes))) {
    library->Release();
    return false;
  }
  const LCID locale = attributes->lcid;
  const SYSKIND system = attributes->syskind;
  library->ReleaseTLibAttr(attributes);
  library->Release();
  const SYSKIND otherSystem = system == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64;
  if (KeyExists(LibraryKey(locale, otherSystem), OtherView))
    return DeleteTree(LibraryKey(locale, system));
  return SUCCEEDED(UnRegisterTypeLib(ToGuid(LibidKolvane), 1, 0, locale, system));
}

}  // namespace

}  // namespace kolvane::com

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  if (!kolvane::com::RegisterLibrary()) return SELFREG_E_TYPELIB;
  if (!kolvane::com::RegisterClass() || !kolvane::com::RegisterPage()) return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  using namespace kolvane::com;
  if (!UnregisterLibrary()) return SELFREG_E_TYPELIB;
  if (!DeleteTree(ClassKey()) || !DeleteTree(PageKey())) return SELFREG_E_CLASS;
  // The shared ProgID stays while the other architecture's module still serves the class.
  if (!KeyExists(ClassKey(), OtherView) && !DeleteTree(ProgIdKey())) return SELFREG_E_CLASS;
  return S_OK;
}
