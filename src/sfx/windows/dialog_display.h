// The Windows stub's display: message boxes owned by the main dialog, and its two status
// lines (the entry's name and its percentage).
#pragma once

#include <windows.h>

#include <string>

namespace kolvane::sfx {

inline constexpr const wchar_t* StubCaption = L"ZIP self-extractor";

// The dialog that owns the message boxes and holds the status lines; nullptr before it opens.
void AttachDisplay(HWND mainDialog);

// An archive's byte string (a name, a message holding one) in the form the wide API shows.
std::wstring ShownText(const std::string& text);

}  // namespace kolvane::sfx
