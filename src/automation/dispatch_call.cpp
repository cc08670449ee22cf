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

int FindParameter(const MemberDescription& member, std::u16string_view name) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < member.parameters.size(); ++i) {
    const std::string& candidate = member.parameters[i].name;
    if (candidate.size() != name.size()) continue;
    size_t at = 0;
    while (at < name.size() &&
           lower(static_cast<unsigned char>(candidate[at])) == lower(name[at]))
      ++at;
    if (at == name.size()) return static_cast<int>(i);
  }
  return -1;
}

Scode PlaceArguments(const MemberDescription& member, size_t positional,
                     std::span<const int> named, std::vector<size_t>* sources,
                     uint32_t* argumentError) {
  const size_t count = member.parameters.size();
  constexpr size_t unset = static_cast<size_t>(-1);
  sources->assign(count, unset);
  if (positional > count || (named.empty() && positional != count)) return DispBadParamCount;
  for (size_t i = 0; i < positional; ++i) (*sources)[i] = i;
  for (size_t i = 0; i < named.size(); ++i) {
    const int parameter = named[i];
    if (parameter < 0 || static_cast<size_t>(parameter) >= count ||
        (*sources)[static_cast<size_t>(parameter)] != unset) {
      if (argumentError) *argumentError = static_cast<uint32_t>(i);
      return DispParamNotFound;
    }
    (*sources)[static_cast<size_t>(parameter)] = positional + i;
  }
  for (size_t p = 0; p < count; ++p) {
    if ((*sources)[p] == unset) {
      if (argumentError) *argumentError = static_cast<uint32_t>(p);
      return DispParamNotOptional;
    }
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
