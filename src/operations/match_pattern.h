// Matches a stored entry name against an extraction pattern with the wildcards `*` and `?`.
#pragma once

#include <string_view>

namespace kolvane {

// ASCII letters compare without case; other bytes must be equal. `*` takes the shortest run
// of the text that reaches the pattern character after it, with no backtracking, and a
// pattern that ends matches whatever text is left: "*.txt" matches "a.txt" and "a.txt.bak"
// but not "a.b.txt"; "doc?" matches "docs/a.txt"; an empty pattern matches everything.
bool MatchPattern(std::string_view text, std::string_view pattern);

// Whether an argument holds a wildcard and so names a pattern rather than one entry.
bool HasWildcard(std::string_view argument);

}  // namespace kolvane
