/*
 * Shows the replace question as a modal dialog whose procedure ends it with a button identifier,
 * which AskReplaceInDialog then turns into a ReplaceAnswer.
 */
#include "sfx/windows/replace_dialog.h"

#include "sfx/message_text.h"
#include "sfx/windows/dialog_display.h"
#include "sfx/windows/resource_ids.h"

namespace kolvane::sfx {

namespace {

constexpr const char* ReplaceDialogQuestion =
    "A different file is there already where %s goes. Replace it?";

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowTextW(dialog, StubCaption);
      // The pointer is to AskReplaceInDialog's local string; it stays valid because
      // DialogBoxParamW returns only after the dialog has ended.
      const auto* question = reinterpret_cast<const std::wstring*>(lParam);
      SetDlgItemTextW(dialog, IDC_REPLACE_QUESTION, question->c_str());
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES: EndDialog(dialog, IDYES); return TRUE;
        case IDNO:
        // Escape and the close box arrive as IDCANCEL, which is folded into IDNO so that leaving
        // without a choice keeps the file.
        case IDCANCEL: EndDialog(dialog, IDNO); return TRUE;
        case IDC_YES_TO_ALL: EndDialog(dialog, IDC_YES_TO_ALL); return TRUE;
        case IDC_NO_TO_ALL: EndDialog(dialog, IDC_NO_TO_ALL); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

ReplaceAnswer AskReplaceInDialog(HWND owner, const std::string& entryName) {
  const std::wstring question = ShownText(WithName(ReplaceDialogQuestion, entryName));
  const INT_PTR result =
      DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_REPLACE), owner,
                      ReplaceDialogProc, reinterpret_cast<LPARAM>(&question));
  // A failed DialogBoxParamW returns 0 or -1, neither of them a button handled here, so it reaches
  // the default.
  switch (result) {
    case IDYES: return ReplaceAnswer::Yes;
    case IDC_YES_TO_ALL: return ReplaceAnswer::YesToAll;
    case IDC_NO_TO_ALL: return ReplaceAnswer::NoToAll;
    default: return ReplaceAnswer::No;  // No, closed, or the dialog could not be shown
  }
}

}  // namespace kolvane::sfx
