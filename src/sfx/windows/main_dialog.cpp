#include "sfx/windows/main_dialog.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "sfx/extract_own_archive.h"
#include "sfx/windows/dialog_display.h"
#include "sfx/windows/password_dialog.h"
#include "sfx/windows/replace_dialog.h"
#include "sfx/windows/resource_ids.h"

namespace kolvane::sfx {

namespace {

constexpr int ExitExtracted = 0;
constexpr int ExitNotExtracted = 1;
// Counted in characters without the terminator; the read buffer adds one for it, and the field is
// limited to the same number.
constexpr int LongestFolder = 255;

std::wstring FolderText(HWND dialog) {
  wchar_t text[LongestFolder + 1] = {};
  const UINT length = GetDlgItemTextW(dialog, IDC_FOLDER, text, LongestFolder + 1);
  return std::wstring(text, length);
}

std::wstring CurrentFolderText() {
  // With no buffer the call returns the size including the terminator, with one the length without
  // it: for C:\Temp first 8, then 7. A second result not below the first means failure or a folder
  // that grew in between, and gives an empty text.
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(needed, L'\0');
  const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryW(needed, folder.data());
  folder.resize(length < needed ? length : 0);
  return folder;
}

// The browser opens on the folder that the edit field names.
int CALLBACK BrowserStarted(HWND browser, UINT message, LPARAM, LPARAM startFolder) {
  // The selection can only be set once the browser's window exists; TRUE says that the parameter
  // is a path string, not an item list.
  if (message == BFFM_INITIALIZED)
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, startFolder);
  return 0;
}

// The folder of the edit field as a full path (the browser takes no relative one).
std::wstring FullFolderText(HWND dialog) {
  const std::wstring typed = FolderText(dialog);
  const DWORD needed = GetFullPathNameW(typed.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return typed;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(typed.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return typed;
  full.resize(length);
  return full;
}

void BrowseForFolder(HWND dialog) {
  // Must outlive the browser call, because the callback receives a bare pointer into this string.
  const std::wstring start = FullFolderText(dialog);
  BROWSEINFOW info = {};
  info.hwndOwner = dialog;
  info.lpszTitle = L"Choose folder";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowserStarted;
  info.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
  // Null means that no folder was chosen, so the field keeps its text.
  if (picked == nullptr) return;
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(picked, path)) SetDlgItemTextW(dialog, IDC_FOLDER, path);
  // The item list belongs to the caller, and is freed whether or not it had a file system path.
  CoTaskMemFree(picked);
}

// OK: the folder typed becomes the current folder (one that does not exist leaves it as it
// is), everything is extracted into it, and the dialog ends whatever the outcome.
void ExtractIntoFolder(HWND dialog) {
  SetCurrentDirectoryW(FolderText(dialog).c_str());
  ProgressLine progress(true);
  const PasswordQuestionFn askPassword = [dialog](const std::string& entry) {
    return AskPasswordInDialog(dialog, entry);
  };
  // A different file already there is replaced only when the user says so, for it alone or
  // for every later one; a file that holds the entry's data is never asked about.
  std::optional<bool> replaceAll;
  const ReplaceQuestionFn replace = [dialog, &replaceAll](const std::string& entry,
                                                           std::string*) {
    if (!replaceAll) {
      switch (AskReplaceInDialog(dialog, entry)) {
        case ReplaceAnswer::Yes: return ReplaceChoice::Replace;
        case ReplaceAnswer::No: return ReplaceChoice::Keep;
        case ReplaceAnswer::YesToAll: replaceAll = true; break;
        case ReplaceAnswer::NoToAll: replaceAll = false; break;
      }
    }
    return *replaceAll ? ReplaceChoice::Replace : ReplaceChoice::Keep;
  };
  const ExtractionOutcome outcome =
      ExtractOwnArchive(std::nullopt, askPassword, replace, progress);
  EndDialog(dialog, outcome.AllExtracted() ? ExitExtracted : ExitNotExtracted);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      AttachDisplay(dialog);
      SendDlgItemMessageW(dialog, IDC_FOLDER, EM_LIMITTEXT, LongestFolder, 0);
      SetDlgItemTextW(dialog, IDC_FOLDER, CurrentFolderText().c_str());
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_BROWSE: BrowseForFolder(dialog); return TRUE;
        case IDOK: ExtractIntoFolder(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, ExitNotExtracted); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

int RunMainDialog() {
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN),
                                         nullptr, MainDialogProc, 0);
  AttachDisplay(nullptr);
  // A dialog that could not be created gives -1, which becomes status 1.
  return result < 0 ? ExitNotExtracted : static_cast<int>(result);
}

}  // namespace kolvane::sfx
