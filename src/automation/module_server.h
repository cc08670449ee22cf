// The server side of a component module: the classes it serves, the count of live objects
// and locks that decides whether it may be unloaded, and the module's own path. The module
// entry points (DllGetClassObject and the rest) are built on this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kolvane/dispatch.h"

namespace kolvane {

struct ServerClass {
  Guid clsid;
  std::shared_ptr<Dispatch> (*create)();
  // Writes the class's and its type library's registration for the module at `modulePath`;
  // SOk, SelfRegTypeLibError or SelfRegClassError.
  Scode (*registerServer)(const std::string& modulePath);
  Scode (*unregisterServer)();
};

// Adds a class to the module's table; for use in a static initialiser. Returns true.
bool AddServerClass(const ServerClass& serverClass);
const std::vector<ServerClass>& ServerClasses();

// Live objects and server locks.
void ModuleAddRef();
void ModuleRelease();
long ModuleReferences();

// An object counted while it lives.
struct ModuleReference {
  ModuleReference() { ModuleAddRef(); }
  ~ModuleReference() { ModuleRelease(); }
  ModuleReference(const ModuleReference&) : ModuleReference() {}
  ModuleReference& operator=(const ModuleReference&) { return *this; }
};

// The path of the module that holds this code.
std::string ThisModulePath();

// The class factory that serves `serverClass`.
std::shared_ptr<ClassFactory> MakeClassFactory(const ServerClass& serverClass);

// The module entry points, as a host finds them by name.
using DllGetClassObjectFunction = Scode (*)(const Guid* clsid, std::shared_ptr<ClassFactory>* factory);
using DllCanUnloadNowFunction = Scode (*)();
using DllRegisterServerFunction = Scode (*)();
using DllUnregisterServerFunction = Scode (*)();

}  // namespace kolvane
