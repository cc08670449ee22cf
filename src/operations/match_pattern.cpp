#include "operations/match_pattern.h"

namespace kolvane {

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool MatchPattern(std::string_view text, std::string_view pattern) {
  size_t j = 0;  // position in the text
  size_t i = 0;  // position in the pattern
  while (i < pattern.size()) {
    const char p = pattern[i];
    if (p == '*') {
      // Run to the first text character equal to the one after the star (or to the end).
      const bool starEndsPattern = i + 1 == pattern.size();
      const char next = starEndsPattern ? '\0' : FoldCase(pattern[i + 1]);
      while (j < text.size() && (starEndsPattern || FoldCase(text[j]) != next)) ++j;
      ++i;
    } else if (p == '?') {
      if (j >= text.size()) return false;
      ++i;
      ++j;
    } else {
      if (j >= text.size() || FoldCase(text[j]) != FoldCase(p)) return false;
      ++i;
      ++j;
    }
  }
  return true;
}

bool HasWildcard(std::string_view argument) {
  return argument.find_first_of("*?") != std::string_view::npos;
}

}  // namespace kolvane
