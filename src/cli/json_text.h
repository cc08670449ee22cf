// JSON string literals from automation text.
#pragma once

#include <string>

#include "kolvane/quoted_text.h"
#include "kolvane/types.h"

namespace kolvane::cli {

// A quoted JSON string in UTF-8. The control's quoted-text form is valid JSON: quotes,
// backslashes and control characters escaped, and a lone surrogate (a name byte that was not
// valid UTF-8) written as its \u escape so nothing is lost.
inline std::string JsonString(const Text& text) { return QuoteText(text); }

}  // namespace kolvane::cli
