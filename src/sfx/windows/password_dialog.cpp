/*
 * Asks for one password in a modal dialog and hands it back as an ANSI string. The caller's stack
 * holds the question's state; its address travels through the dialog's creation parameter into the
 * window's user slot, where the OK handler finds it to store the answer. This works because the
 * modal call does not return before the dialog has ended.
 */
#include "sfx/windows/password_dialog.h"

#include "platform/windows/wide_text.h"
#include "sfx/message_text.h"
#include "sfx/messages.h"
#include "sfx/windows/dialog_display.h"
#include "sfx/windows/resource_ids.h"

namespace kolvane::sfx {

namespace {

constexpr int LongestPassword = 255;

struct QuestionState {
  std::wstring caption;
  std::string answer;
};

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* question = reinterpret_cast<QuestionState*>(lParam);
      // Only WM_INITDIALOG carries the creation parameter, so it is kept here for the later
      // WM_COMMAND.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetWindowTextW(dialog, question->caption.c_str());
      SendDlgItemMessageW(dialog, IDC_PASSWORD, EM_LIMITTEXT, LongestPassword, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* question = reinterpret_cast<QuestionState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        wchar_t typed[LongestPassword + 1] = {};
        const UINT length = GetDlgItemTextW(dialog, IDC_PASSWORD, typed, LongestPassword + 1);
        question->answer = platform::AnsiFromWide(std::wstring_view(typed, length));
        // Unlike a plain memset of a dying array, this wipe may not be optimised away.
        SecureZeroMemory(typed, sizeof typed);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<std::string> AskPasswordInDialog(HWND owner, const std::string& entryName) {
  QuestionState question{ShownText(WithName(PasswordQuestion, entryName)), {}};
  const INT_PTR result =
      DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD), owner,
                      PasswordDialogProc, reinterpret_cast<LPARAM>(&question));
  // Cancelling and a dialog that failed to open both give nullopt; OK on an empty field still
  // gives an answer, the empty string.
  if (result != IDOK) return std::nullopt;
  return std::move(question.answer);
}

}  // namespace kolvane::sfx
