/*
 * Keeps the module's class table and its one reference count. AddServerClass fills the table, the
 * entry points walk it, and factories made here create objects from their own copy of an entry.
 * The count covers factories, server locks and whatever else holds a ModuleReference.
 */
#include "automation/module_server.h"

#include <atomic>
#include <new>

#include "platform/module_loader.h"

namespace kolvane {

namespace {

std::vector<ServerClass>& Table() {
  // Built on first use, so a static initialiser in another source file can add a class before this
  // file's own statics are set up.
  static std::vector<ServerClass> table;
  return table;
}

std::atomic<long> references{0};

class ServerClassFactory : public ClassFactory {
 public:
  explicit ServerClassFactory(const ServerClass& serverClass) : class_(serverClass) {}

  Scode CreateInstance(std::shared_ptr<Dispatch>* object) override {
    if (object == nullptr) return EPointer;
    try {
      *object = class_.create();
    } catch (const std::bad_alloc&) {
      return EOutOfMemory;
    } catch (...) {
      return EUnexpected;
    }
    // A creator that returns null counts as a failure, not as an empty success.
    return *object ? SOk : EFail;
  }

  Scode LockServer(bool lock) override {
    lock ? ModuleAddRef() : ModuleRelease();
    return SOk;
  }

 private:
  ServerClass class_;
  // Counts the factory itself, so the module stays referenced while a host holds one.
  ModuleReference reference_;
};

}  // namespace

bool AddServerClass(const ServerClass& serverClass) {
  Table().push_back(serverClass);
  return true;
}

const std::vector<ServerClass>& ServerClasses() { return Table(); }

void ModuleAddRef() { ++references; }
void ModuleRelease() { --references; }
long ModuleReferences() { return references; }

std::string ThisModulePath() {
  return platform::ModulePathOf(reinterpret_cast<const void*>(&ThisModulePath));
}

std::shared_ptr<ClassFactory> MakeClassFactory(const ServerClass& serverClass) {
  return std::make_shared<ServerClassFactory>(serverClass);
}

}  // namespace kolvane
