// The entry points a component module exports, in the order a host uses them.
#include "automation/module_server.h"

using kolvane::ClassFactory;
using kolvane::Guid;
using kolvane::Scode;

extern "C" {

// The class factory of the class `clsid`; ClassNotAvailable when the module has none.
Scode DllGetClassObject(const Guid* clsid, std::shared_ptr<ClassFactory>* factory) {
  if (clsid == nullptr || factory == nullptr) return kolvane::EPointer;
  for (const kolvane::ServerClass& serverClass : kolvane::ServerClasses()) {
    if (serverClass.clsid == *clsid) {
      *factory = kolvane::MakeClassFactory(serverClass);
      return kolvane::SOk;
    }
  }
  return kolvane::ClassNotAvailable;
}

// SOk when no object of the module lives and no host holds a lock, else SFalse.
Scode DllCanUnloadNow() {
  return kolvane::ModuleReferences() == 0 ? kolvane::SOk : kolvane::SFalse;
}

Scode DllRegisterServer() {
  const std::string path = kolvane::ThisModulePath();
  for (const kolvane::ServerClass& serverClass : kolvane::ServerClasses()) {
    Scode result = serverClass.registerServer(path);
    if (kolvane::Failed(result)) return result;
  }
  return kolvane::SOk;
}

Scode DllUnregisterServer() {
  for (const kolvane::ServerClass& serverClass : kolvane::ServerClasses()) {
    Scode result = serverClass.unregisterServer();
    if (kolvane::Failed(result)) return result;
  }
  return kolvane::SOk;
}

}  // extern "C"
