// The host side of components: where the registry store is, registering a module, and
// creating an object by ProgID through the module's class factory.
#include "automation/module_server.h"
#include "automation/registry_store.h"
#include "automation/text.h"
#include "kolvane/automation.h"
#include "platform/module_loader.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr const char* RegistryVariable = "KOLVANE_REGISTRY";

// The module's entry point `name`, or nullptr (with *result saying why).
void* FindEntryPoint(const std::string& modulePath, const char* name, Scode* result) {
  std::string error;
  void* module = platform::LoadModule(modulePath, &error);
  if (module == nullptr) {
    *result = EModuleNotFound;
    return nullptr;
  }
  void* entry = platform::FindModuleSymbol(module, name);
  *result = entry ? SOk : ErrorInModule;
  return entry;
}

Scode CallRegistrationEntry(const std::string& modulePath, const char* name) {
  Scode result = SOk;
  void* entry = FindEntryPoint(modulePath, name, &result);
  if (entry == nullptr) return result;
  return reinterpret_cast<DllRegisterServerFunction>(entry)();
}

// The class identifier that `progId` names: itself when it is one in braces, else the one
// its ProgID key records.
bool ResolveClass(const RegistryStore& store, const std::string& progId, Guid* clsid) {
  if (!progId.empty() && progId.front() == '{') return GuidFromString(progId, clsid);
  const Variant* value = store.GetValue(progId + "\\CLSID", "");
  if (value == nullptr || value->type() != VarType::Text) return false;
  bool ascii = false;
  const std::string text = AsciiFromText(value->textValue(), &ascii);
  return ascii && GuidFromString(text, clsid);
}

}  // namespace

void SetRegistryLocation(const std::string& path) {
  platform::SetEnvironmentValue(RegistryVariable, path);
}

std::string RegistryLocation() {
  std::string path = platform::GetEnvironmentValue(RegistryVariable);
  if (path.empty()) path = platform::HomeFolder() + "/.kolvane_registry";
  return path;
}

Scode RegisterServer(const std::string& modulePath) {
  return CallRegistrationEntry(modulePath, "DllRegisterServer");
}

Scode UnregisterServer(const std::string& modulePath) {
  return CallRegistrationEntry(modulePath, "DllUnregisterServer");
}

Scode CreateObject(const std::string& progId, std::shared_ptr<Dispatch>* object) {
  if (object == nullptr) return EPointer;
  object->reset();
  RegistryStore store;
  if (!store.Load(RegistryLocation())) return ClassNotRegistered;
  Guid clsid;
  if (!ResolveClass(store, progId, &clsid)) return ClassNotRegistered;
  const Variant* server = store.GetValue("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "");
  if (server == nullptr || server->type() != VarType::Text || server->textValue().empty())
    return ClassNotRegistered;
  Scode result = SOk;
  void* entry = FindEntryPoint(platform::TextToAnsi(server->textValue()), "DllGetClassObject", &result);
  if (entry == nullptr) return result;
  std::shared_ptr<ClassFactory> factory;
  result = reinterpret_cast<DllGetClassObjectFunction>(entry)(&clsid, &factory);
  if (Failed(result)) return result;
  if (factory == nullptr) return ClassNotAvailable;
  return factory->CreateInstance(object);
}

}  // namespace kolvane
