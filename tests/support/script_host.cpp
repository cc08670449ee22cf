/*
 * Turns a member name into its DISPID, invokes that id on the wrapped object and gathers the
 * outcome in one ScriptResult. Calls, property writes and checked reads all go through this path.
 */
#include "support/script_host.h"

#include <gtest/gtest.h>

namespace kolvane::testing {

ScriptResult ScriptObject::Invoke(const std::string& name, uint16_t kind,
                                  std::vector<Variant> arguments) {
  ScriptResult result;
  DispId id = DispIdUnknown;
  result.status = object_->GetIdOfName(Text(name.begin(), name.end()), &id);
  // A failed lookup ends here with its own status, leaving value and exception at their defaults.
  if (Failed(result.status)) return result;
  result.status = object_->Invoke(id, kind, arguments, &result.value, &result.exception,
                                  &result.argumentError);
  return result;
}

ScriptResult ScriptObject::Call(const std::string& name, std::vector<Variant> arguments) {
  return Invoke(name, InvokeMethod | InvokePropertyGet, std::move(arguments));
}

ScriptResult ScriptObject::Put(const std::string& name, Variant value) {
  return Invoke(name, InvokePropertyPut, {std::move(value)});
}

Variant ScriptObject::Get(const std::string& name, std::vector<Variant> arguments) {
  ScriptResult result = Call(name, std::move(arguments));
  // A failure is recorded but does not stop the test, so the caller still receives whatever value
  // the result holds.
  EXPECT_EQ(result.status, SOk) << name;
  return result.value;
}

}  // namespace kolvane::testing
