// What a host needs to create and drive components by ProgID: the registry store that
// records registered classes, module registration, and CreateObject.
#pragma once

#include <memory>
#include <string>

#include "kolvane/dispatch.h"
#include "kolvane/property_bag.h"
#include "kolvane/scodes.h"
#include "kolvane/variant.h"

namespace kolvane {

// The registry store is one file. Its location is the host process's choice and holds for
// every module loaded in the process: SetRegistryLocation() sets it (it is kept in the
// process environment as KOLVANE_REGISTRY); without it, $HOME/.kolvane_registry.
void SetRegistryLocation(const std::string& path);
std::string RegistryLocation();

// Loads the module at `modulePath` and calls its DllRegisterServer / DllUnregisterServer.
// EModuleNotFound when it cannot be loaded, ErrorInModule when it lacks the entry point.
Scode RegisterServer(const std::string& modulePath);
Scode UnregisterServer(const std::string& modulePath);

// Creates an object of the class registered under `progId` (or a class identifier in
// braces): finds its module through the registry store, loads it and asks its class factory.
// ClassNotRegistered when the store names no such class or module.
Scode CreateObject(const std::string& progId, std::shared_ptr<Dispatch>* object);

}  // namespace kolvane
