// The Windows stub's question before it replaces a different file that stands where an entry
// goes (dialog 140): Yes, No, Yes to all, No to all.
#pragma once

#include <windows.h>

#include <string>

namespace kolvane::sfx {

enum class ReplaceAnswer { Yes, No, YesToAll, NoToAll };

// Asks about the entry `entryName`, in a dialog owned by `owner`. Closing the dialog
// (Escape, the close box) keeps the file, as No does.
ReplaceAnswer AskReplaceInDialog(HWND owner, const std::string& entryName);

}  // namespace kolvane::sfx
