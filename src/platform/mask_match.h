// The wildcard rule of file masks, which each system's file search applies to its own names.
#pragma once

namespace kolvane::platform {

// `*` matches any run of characters (also none), `?` exactly one, and every other character
// one that `same(maskChar, nameChar)` holds equal to it. Both texts end at a zero character.
template <typename Char, typename Same>
bool WildcardMatches(const Char* name, const Char* mask, Same same) {
  const Char* starMask = nullptr;
  const Char* starName = nullptr;
  while (*name != Char{}) {
    if (*mask == Char('*')) {
      starMask = ++mask;
      starName = name;
    } else if (*mask == Char('?') || same(*mask, *name)) {
      ++mask;
      ++name;
    } else if (starMask != nullptr) {
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == Char('*')) ++mask;
  return *mask == Char{};
}

}  // namespace kolvane::platform
