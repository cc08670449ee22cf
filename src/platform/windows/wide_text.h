// Paths and texts for the wide-character API: the control's byte strings are in the ANSI
// code page; Windows is called with their UTF-16 form.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kolvane::platform {

inline std::wstring WidePath(std::string_view ansi) {
  const std::u16string text = AnsiToText(ansi);
  return std::wstring(text.begin(), text.end());
}

inline std::string AnsiFromWide(std::wstring_view wide) {
  return TextToAnsi(std::u16string(wide.begin(), wide.end()));
}

}  // namespace kolvane::platform
