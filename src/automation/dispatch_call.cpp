/*
 * Turns an untyped dispatch call into a typed one and back. PrepareCall settles the access and
 * converts the arguments before the member runs, CallAtBoundary runs it and turns exceptions into
 * codes, and StoreResult converts the outcome for the caller. No state is kept here between the
 * steps; values pass through storage the caller supplies.
 */
#include "automation/dispatch_call.h"

#include <new>

namespace kolvane {

Scode PrepareCall(const MemberDescription& member, uint16_t kind, std::span<Variant> arguments,
                  MemberAccess* access, std::vector<Variant>* converted,
                  uint32_t* argumentError) {
  converted->clear();
  std::vector<VarType> types;
  // Put is tested first, so a property invoked with both the put and the get flag is stored, not
  // read.
  if (member.kind == MemberKind::Property && (kind & InvokePropertyPut)) {
    *access = MemberAccess::Put;
    types.push_back(member.result);
  } else if ((member.kind == MemberKind::Property && (kind & InvokePropertyGet)) ||
             (member.kind == MemberKind::Method && (kind & (InvokeMethod | InvokePropertyGet)))) {
    *access = MemberAccess::Call;
    for (const ParameterDescription& parameter : member.parameters) types.push_back(parameter.type);
  } else {
    return DispMemberNotFound;
  }
  if (arguments.size() != types.size()) return DispBadParamCount;
  for (size_t i = 0; i < types.size(); ++i) {
    Variant value;
    Scode result = ChangeType(arguments[i], types[i], &value);
    if (Failed(result)) {
      if (argumentError) *argumentError = static_cast<uint32_t>(i);
      // Drops the arguments already converted, so a failure at index 2 leaves the list empty
      // rather than holding two values.
      converted->clear();
      return result;
    }
    converted->push_back(std::move(value));
  }
  return SOk;
}

ExceptionInfo ExceptionInfoFrom(const AutomationError& error) {
  ExceptionInfo info;
  info.code = error.code();
  info.description = error.description();
  info.source = error.source();
  info.helpContext = error.helpContext();
  return info;
}

Scode CallAtBoundary(const std::function<void()>& call, ExceptionInfo* exception) {
  try {
    call();
    return SOk;
  } catch (const AutomationError& error) {
    if (exception) *exception = ExceptionInfoFrom(error);
    return DispException;
  } catch (const std::bad_alloc&) {
    return EOutOfMemory;
  } catch (...) {
    return EUnexpected;
  }
}

Scode StoreResult(const MemberDescription& member, const Variant& value, Variant* result) {
  if (result == nullptr) return SOk;
  // A member without a result still clears the caller's variant, so no stale value remains in it.
  if (member.result == VarType::Empty) {
    *result = Variant();
    return SOk;
  }
  return ChangeType(value, member.result, result);
}

}  // namespace kolvane
