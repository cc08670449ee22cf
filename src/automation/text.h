// Small helpers for automation text (UTF-16).
#pragma once

#include <string>
#include <string_view>

#include "kolvane/types.h"

namespace kolvane {

// Equal when they differ only in the case of ASCII letters (how member names are matched).
bool EqualsIgnoringAsciiCase(std::u16string_view text, std::string_view ascii);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` without the blanks (spaces, tabs, carriage returns) at either end.
std::string_view TrimBlanks(std::string_view text);

// ASCII text widened to UTF-16, and UTF-16 narrowed to ASCII (nullopt-free: any other
// character makes the result empty and *ok false).
Text TextFromAscii(std::string_view ascii);
std::string AsciiFromText(std::u16string_view text, bool* ok);

}  // namespace kolvane
