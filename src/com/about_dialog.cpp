/*
 * Registers the hook that runs the dialog with the calling thread's active window as owner; the
 * procedure ends it on OK, Cancel or close.
 */
#include "com/about_dialog.h"

#include <windows.h>

#include "com/com_module.h"
#include "kolvane/ui_hooks.h"

namespace kolvane::com {

namespace {

INT_PTR CALLBACK AboutProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void InstallAboutDialog() {
  // The initializer of a local static runs once, even when several threads arrive together, so
  // repeated calls do not set the hook again.
  static const bool installed = [] {
    // The dialog's texts are its resource's; the hook's content is the same text.
    SetAboutBoxHook([](const AboutBoxContent&) {
      DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(1), GetActiveWindow(), AboutProcedure, 0);
    });
    return true;
  }();
  (void)installed;
}

}  // namespace kolvane::com
