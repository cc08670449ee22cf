// Text as a double-quoted literal: UTF-8 runs with JSON-style escapes for quotes,
// backslashes, control characters and lone surrogates (\uXXXX), so that any automation
// text, including name bytes that were not valid UTF-8, survives exactly. The property bag's
// text form and the command line's JSON output both use it; UnquoteText reads what either
// wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kolvane/types.h"

namespace kolvane {

std::string QuoteText(const Text& text);
// The text of a literal that QuoteText wrote; nullopt when it is malformed.
std::optional<Text> UnquoteText(std::string_view quoted);

}  // namespace kolvane
