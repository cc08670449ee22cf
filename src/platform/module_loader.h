// Loading of component modules (shared libraries) and the process environment, for the
// automation layer's class registration and creation.
#pragma once

#include <string>

namespace kolvane::platform {

// Loads the module at `path`, its symbols resolved at once and shared with no other module. nullptr on failure, with the loader's message in *error. Modules stay
// loaded for the life of the process: objects they made may still be alive anywhere.
void* LoadModule(const std::string& path, std::string* error);
// The address of the exported symbol `name`, or nullptr.
void* FindModuleSymbol(void* module, const char* name);
// The absolute path of the module (shared library or program) that holds `address`; empty
// when unknown.
std::string ModulePathOf(const void* address);

// The value of an environment variable of this process; empty when unset.
std::string GetEnvironmentValue(const char* name);
// Sets it for this process and what it loads. false on failure.
bool SetEnvironmentValue(const char* name, const std::string& value);
// The user's home folder ($HOME, else the password database); empty when unknown.
std::string HomeFolder();

}  // namespace kolvane::platform
