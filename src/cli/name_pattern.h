// The command line's patterns, matched as zip and unzip match them: the whole name must
// match; '*' matches any run of characters, '?' one character, "[a-z]" one of a set ("[!...]"
// or "[^...]" one not in it). The control's own ExtractFile patterns are a different rule,
// kept for its callers.
#pragma once

#include <string_view>

namespace kolvane::cli {

struct PatternRules {
  bool ignoreCase = false;          // ASCII letters match without case (-C)
  bool slashStopsWildcard = false;  // '*', '?' and sets do not match '/'; "**" still does (-W)
};

bool MatchNamePattern(std::string_view name, std::string_view pattern, const PatternRules& rules);

// Whether a command-line argument holds '*', '?' or '['.
bool HasPatternCharacters(std::string_view argument);

}  // namespace kolvane::cli
