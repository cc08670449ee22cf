// How a call's arguments reach a member's parameters: by position, then by name (ASCII
// case-insensitive, as automation names are). Invoke places them by this rule, and so does a
// host that binds the members by their descriptions (kolvane/control_dispatch.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kolvane/dispatch.h"
#include "kolvane/scodes.h"

namespace kolvane {

// The index of `member`'s parameter called `name`, or -1.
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

}  // namespace kolvane
