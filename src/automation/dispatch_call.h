// The checks and conversions of one Invoke against a member's description, and the
// boundary that turns what a typed member throws into a dispatch result.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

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

// The index of `member`'s parameter called `name` (ASCII case-insensitive, as automation
// names are), or -1.
int FindParameter(const MemberDescription& member, std::u16string_view name);

// Where each of `member`'s parameters takes its value from when a caller passes `positional`
// arguments in order and then one argument for each parameter index in `named` (in any
// order): (*sources)[p] is the index of parameter p's argument, counting the positional ones
// first and the named ones after them. Without named arguments every source is its own
// position. Returns SOk; DispBadParamCount for more positional arguments than parameters (or,
// with none named, for a count other than the parameters'); DispParamNotFound for a named
// index that is no parameter or whose parameter has a value already (*argumentError: its
// index among the named); DispParamNotOptional for a parameter left without one
// (*argumentError: the parameter's index).
Scode PlaceArguments(const MemberDescription& member, size_t positional,
                     std::span<const int> named, std::vector<size_t>* sources,
                     uint32_t* argumentError);

// Runs `call`: SOk when it returns; DispException with `exception` filled when it throws an
// AutomationError; EOutOfMemory or EUnexpected for anything else. Nothing escapes.
Scode CallAtBoundary(const std::function<void()>& call, ExceptionInfo* exception);

// The exception information an AutomationError gives a host.
ExceptionInfo ExceptionInfoFrom(const AutomationError& error);

// Converts `value` to `member`'s result type for the caller's `result` (if any).
Scode StoreResult(const MemberDescription& member, const Variant& value, Variant* result);

}  // namespace kolvane
