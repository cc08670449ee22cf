// Self-registration of the control class and its type library in the registry store, and
// the control's place in the module's class table.
#include <string>

#include "automation/module_server.h"
#include "automation/registry_store.h"
#include "control/control_identifiers.h"
#include "control/control_server_object.h"
#include "kolvane/automation.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// Every value this file writes goes through here, so numbers are stored as text too, such as
// "132497" for the misc status.
Variant TextValue(const std::string& bytes) { return Variant(platform::AnsiToText(bytes)); }

// Keeps the trailing slash: "/opt/lib/a.so" gives "/opt/lib/", and a bare "a.so" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Objects in one file are initialised in order of definition, so both keys are ready before
// kolvaneServed at the end hands out the functions that use them.
const std::string ClassKey = "CLSID\\" + GuidToString(ClsidKolvane);
const std::string TypeLibKey = "TypeLib\\" + GuidToString(LibidKolvane);

// Values under the version key are overwritten in place, while each interface key is deleted and
// rebuilt. The TypeLib subkey of an interface leads back to the library by its identifier and
// version.
void WriteTypeLibrary(RegistryStore& store, const std::string& modulePath) {
  const std::string versionKey = TypeLibKey + "\\" + KolvaneTypeLibVersion;
  store.SetValue(versionKey, "", TextValue(KolvaneTypeLibHelpString));
  store.SetValue(versionKey + "\\0\\posix", "", TextValue(modulePath));
  store.SetValue(versionKey + "\\FLAGS", "", TextValue("2"));  // describes a control
  store.SetValue(versionKey + "\\HELPDIR", "", TextValue(FolderOf(modulePath)));
  const std::pair<Guid, const char*> interfaces[] = {{IidDKolvane, "_DKolvane"},
                                                     {IidDKolvaneEvents, "_DKolvaneEvents"}};
  for (const auto& [iid, name] : interfaces) {
    const std::string key = "Interface\\" + GuidToString(iid);
    store.DeleteTree(key);
    store.SetValue(key, "", TextValue(name));
    store.SetValue(key + "\\TypeLib", "", TextValue(GuidToString(LibidKolvane)));
    store.SetValue(key + "\\TypeLib", "Version", TextValue(KolvaneTypeLibVersion));
  }
}

// The ProgID key and the class key point at each other, so a host can go from the name to the
// class identifier and back. Both must be written from the same constants.
void WriteClass(RegistryStore& store, const std::string& modulePath) {
  store.DeleteTree(KolvaneProgId);
  store.SetValue(KolvaneProgId, "", TextValue(KolvaneTypeName));
  store.SetValue(std::string(KolvaneProgId) + "\\CLSID", "", TextValue(GuidToString(ClsidKolvane)));

  store.DeleteTree(ClassKey);  // nothing stale survives a second registration
  store.SetValue(ClassKey, "", TextValue(KolvaneTypeName));
  store.SetValue(ClassKey + "\\ProgID", "", TextValue(KolvaneProgId));
  store.SetValue(ClassKey + "\\InprocServer32", "", TextValue(modulePath));
  store.SetValue(ClassKey + "\\InprocServer32", "ThreadingModel", TextValue(KolvaneThreadingModel));
  // Module path and bitmap number in one string: the path, a comma, a space and 1.
  store.SetValue(ClassKey + "\\ToolboxBitmap32", "",
                 TextValue(modulePath + ", " + std::to_string(KolvaneToolboxBitmapId)));
  // The default for all drawing aspects is 0; subkey 1 overrides it for the content aspect, the
  // one that carries the real flags.
  store.SetValue(ClassKey + "\\MiscStatus", "", TextValue("0"));
  store.SetValue(ClassKey + "\\MiscStatus\\1", "", TextValue(std::to_string(KolvaneMiscStatus)));
  // A key without a value: its presence alone marks the class as a control.
  store.CreateKey(ClassKey + "\\Control");
  store.SetValue(ClassKey + "\\TypeLib", "", TextValue(GuidToString(LibidKolvane)));
  store.SetValue(ClassKey + "\\Version", "", TextValue(KolvaneTypeLibVersion));
}

// Saves in two steps so that the result tells which half failed. If the second save fails, the
// type library entries from the first are already stored and are not rolled back.
Scode RegisterKolvane(const std::string& modulePath) {
  if (modulePath.empty()) return SelfRegTypeLibError;
  RegistryStore store;
  if (!store.Load(RegistryLocation())) return SelfRegTypeLibError;
  WriteTypeLibrary(store, modulePath);
  if (!store.Save()) return SelfRegTypeLibError;
  WriteClass(store, modulePath);
  if (!store.Save()) return SelfRegClassError;
  return SOk;
}

// Mirrors the two steps of registration, library first and class second, with the same error for
// each. Deleting TypeLibKey removes every version below it, not just the one written here.
Scode UnregisterKolvane() {
  RegistryStore store;
  if (!store.Load(RegistryLocation())) return SelfRegTypeLibError;
  store.DeleteTree(TypeLibKey);
  store.DeleteTree("Interface\\" + GuidToString(IidDKolvane));
  store.DeleteTree("Interface\\" + GuidToString(IidDKolvaneEvents));
  if (!store.Save()) return SelfRegTypeLibError;
  store.DeleteTree(ClassKey);
  store.DeleteTree(KolvaneProgId);
  if (!store.Save()) return SelfRegClassError;
  return SOk;
}

// The variable exists only for its initialiser, which adds the class to the server table during
// static initialisation, before any host asks for it. Nothing reads it, hence the attribute.
[[maybe_unused]] const bool kolvaneServed = AddServerClass(
    {ClsidKolvane, &ControlServerObject::Create, &RegisterKolvane, &UnregisterKolvane});

}  // namespace

}  // namespace kolvane
