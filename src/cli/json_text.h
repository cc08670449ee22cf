// JSON string literals from automation text.
#pragma once

#include <string>

#include "kolvane/types.h"

namespace kolvane::cli {

// A quoted JSON string in UTF-8. Characters that JSON requires are escaped; a lone surrogate
// (a name byte that was not valid UTF-8) is written as its \u escape so nothing is lost.
std::string JsonString(const Text& text);

}  // namespace kolvane::cli
