/*
 * Wraps the dynamic loader, the environment and the home folder lookup. LoadModule gives the
 * handle that FindModuleSymbol searches, and ModulePathOf goes the other way, from an address to
 * the file it was loaded from. HomeFolder builds on GetEnvironmentValue.
 */
#include "platform/module_loader.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace kolvane::platform {

void* LoadModule(const std::string& path, std::string* error) {
  // RTLD_LOCAL: nothing of the module is shared with later modules. (The module binds its
  // own symbols itself; it exports only its entry points.)
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error != nullptr) {
    const char* message = dlerror();
    *error = message ? message : "cannot load module";
  }
  return module;
}

void* FindModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  // A path that cannot be resolved is returned as the loader knows it.
  if (realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
  return resolved;
}

std::string GetEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same, so HomeFolder turns to the password database
  // for both.
  return value ? value : "";
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  return setenv(name, value.c_str(), 1) == 0;
}

std::string HomeFolder() {
  std::string home = GetEnvironmentValue("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace kolvane::platform
