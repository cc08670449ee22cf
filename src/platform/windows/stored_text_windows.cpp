// Text stored without the UTF-8 flag is in the ANSI code page of the process (CP_ACP), as
// Windows archivers have always written it. A name goes into that form only when every
// character survives the way there and back: "best fit" would turn a full-width solidus into
// a path separator, and a '?' in place of a character would lose it.
#include <windows.h>

#include "platform/platform.h"

namespace kolvane::platform {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::wstring WideFromCodePage(std::string_view bytes) {
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace

bool StoresTextAsIs() { return GetACP() == CP_UTF8; }

std::string UnflaggedToText(std::string_view stored) {
  if (IsAscii(stored) || StoresTextAsIs()) return std::string(stored);
  const std::wstring wide = WideFromCodePage(stored);
  return TextToAnsi(std::u16string(wide.begin(), wide.end()));
}

bool TextToUnflagged(std::string_view text, std::string* stored) {
  if (IsAscii(text) || StoresTextAsIs()) {
    stored->assign(text);
    return true;
  }
  const std::u16string utf16 = AnsiToText(text);
  const auto* wide = reinterpret_cast<const wchar_t*>(utf16.data());
  const int length = static_cast<int>(utf16.size());
  BOOL lost = FALSE;
  const int needed =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &lost);
  if (needed <= 0 || lost) return false;
  std::string bytes(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), needed, nullptr,
                      &lost);
  // Some code pages map characters without reporting a default; the way back must agree.
  if (lost || WideFromCodePage(bytes) != std::wstring(wide, static_cast<size_t>(length)))
    return false;
  *stored = std::move(bytes);
  return true;
}

}  // namespace kolvane::platform
