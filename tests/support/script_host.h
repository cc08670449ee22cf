// Drives a dispatch object the way a script host does: members by name, arguments as
// variants, failures as SCODEs with their exception information.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvane/dispatch.h"

namespace kolvane::testing {

struct ScriptResult {
  Scode status = SOk;
  Variant value;
  ExceptionInfo exception;
  uint32_t argumentError = 0;
};

class ScriptObject {
 public:
  explicit ScriptObject(std::shared_ptr<Dispatch> object) : object_(std::move(object)) {}

  // name(arguments...) or a property read: Method | PropertyGet, as a script host asks.
  ScriptResult Call(const std::string& name, std::vector<Variant> arguments = {});
  ScriptResult Put(const std::string& name, Variant value);

  // The value of a call that must succeed (a failed call is recorded as a test failure).
  Variant Get(const std::string& name, std::vector<Variant> arguments = {});

  Dispatch& object() { return *object_; }
  const std::shared_ptr<Dispatch>& pointer() const { return object_; }

 private:
  ScriptResult Invoke(const std::string& name, uint16_t kind, std::vector<Variant> arguments);
  std::shared_ptr<Dispatch> object_;
};

// A script's event handler object: every event comes to `onEvent` with its DISPID and its
// arguments (by-reference variants where the event passes by reference).
class ScriptSink : public Dispatch {
 public:
  std::function<Scode(DispId, std::span<Variant>)> onEvent;

  void* QueryInterface(const Guid& iid) override { return iid == Dispatch::Iid ? this : nullptr; }
  Scode GetIdOfName(std::u16string_view, DispId*) override { return DispUnknownName; }
  Scode Invoke(DispId id, uint16_t, std::span<Variant> arguments, Variant*, ExceptionInfo*,
               uint32_t*) override {
    return onEvent ? onEvent(id, arguments) : SOk;
  }
  const InterfaceDescription* GetTypeInfo() override { return nullptr; }
};

}  // namespace kolvane::testing
