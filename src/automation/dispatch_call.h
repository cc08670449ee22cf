// The checks and conversions of one Invoke against a member's description, and the
// boundary that turns what a typed member throws into a dispatch result.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "kolvane/argument_placement.h"
#include "kolvane/dispatch.h"

namespace kolvane {

// How Invoke is to use the member: call it (a method, or a property read), or store a
// property's value.
enum class MemberAccess { Call, Put };

// Checks `kind` and the number of `arguments` against `member` and converts each argument
// (looking through references) to its declared parameter type into `converted`; for a put,
// `converted` holds the one value converted to the property's type. Returns SOk,
// DispMemberNotFound (the member cannot be used so), DispBadParamCount, DispTypeMismatch or
// DispOverflow (with the argument's index in *argumentError).
Scode PrepareCall(const MemberDescription& member, uint16_t kind, std::span<Variant> arguments,
                  MemberAccess* access, std::vector<Variant>* converted,
                  uint32_t* argumentError);

// Runs `call`: SOk when it returns; DispException with `exception` filled when it throws an
// AutomationError; EOutOfMemory or EUnexpected for anything else. Nothing escapes.
Scode CallAtBoundary(const std::function<void()>& call, ExceptionInfo* exception);

// The exception information an AutomationError gives a host.
ExceptionInfo ExceptionInfoFrom(const AutomationError& error);

// Converts `value` to `member`'s result type for the caller's `result` (if any).
Scode StoreResult(const MemberDescription& member, const Variant& value, Variant* result);

}  // namespace kolvane
