// The Windows stub's main dialog (103): the destination folder, the folder browser, OK that
// extracts everything into the folder, Cancel that leaves.
#pragma once

namespace kolvane::sfx {

// Runs the dialog modally; the program's exit status: 0 when every entry was extracted.
int RunMainDialog();

}  // namespace kolvane::sfx
