// The password question of the Windows stub (dialog 130).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kolvane::sfx {

// Asks for the password of the encrypted entry `entryName`, in a dialog owned by `owner`.
// The typed text in the ANSI code page; nullopt when the user cancels.
std::optional<std::string> AskPasswordInDialog(HWND owner, const std::string& entryName);

}  // namespace kolvane::sfx
