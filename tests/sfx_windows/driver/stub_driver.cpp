// Drives the Windows self-extractor as a user would: starts a program, waits for its main
// dialog, types the folder, presses the buttons, answers the password dialog and closes each
// message box, printing what it saw, one line each:
//   dialog: <caption of the main dialog> / <texts of its labels>
//   folder: <text of the folder field when the dialog opened>
//   browser: <texts of the folder browser's labels>          (with --browse)
//   folder after browsing: <text>                             (with --browse)
//   password dialog: <caption>
//   replace dialog: <caption>: <question> -> <answer given>
//   message: <caption>: <text> | status: <entry name line> | <percentage line>
//   exit: <status of the program>
// Usage: stub_driver PROGRAM [--folder DIR] [--password TEXT] [--browse] [--cancel]
//                    [--replace ANSWER,...]
// The folder is typed before the browser opens (which starts from it); without --password
// the password dialog is cancelled. Each replace question takes the next answer (yes, no,
// all, none, close), and is closed once they run out.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int FolderField = 1000;
constexpr int BrowseButton = 1001;
constexpr int EntryNameLine = 1003;
constexpr int PasswordField = 1004;
constexpr int EntryPercentLine = 1006;
constexpr int YesToAllButton = 1008;
constexpr int NoToAllButton = 1009;
constexpr auto Patience = std::chrono::seconds(60);

struct Options {
  std::wstring program;
  std::wstring folder;
  bool setFolder = false;
  std::wstring password;
  bool answerPassword = false;
  bool browse = false;
  bool cancel = false;
  std::vector<std::wstring> replaceAnswers;
};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                      size, nullptr, nullptr);
  return bytes;
}

// Line ends shown as \n, so that each report stays on one line.
std::string Shown(const std::wstring& text) {
  std::string shown;
  for (char c : Utf8(text)) {
    if (c == '\n') shown += "\\n";
    else if (c != '\r') shown += c;
  }
  return shown;
}

// The text of a window of another process (a control's text needs WM_GETTEXT).
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                      5000, &copied);
  return std::wstring(text, copied);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  DWORD processId;
  std::vector<HWND> found;
};

// The enumeration callbacks are named functions: a lambda converts only to a pointer of the
// default calling convention, and on 32-bit Windows CALLBACK is another one.
BOOL CALLBACK AddIfDialogOfProcess(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window) && ClassOf(window) == L"#32770")
    search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

// The visible dialogs (message boxes included) of the process.
std::vector<HWND> DialogsOf(DWORD processId) {
  Search search{processId, {}};
  EnumWindows(AddIfDialogOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, AddWindow, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The non-empty texts of a dialog's labels, joined by " / ".
std::wstring LabelsOf(HWND dialog) {
  std::wstring labels;
  for (HWND child : ChildrenOf(dialog)) {
    if (ClassOf(child) != L"Static") continue;
    const std::wstring text = TextOf(child);
    if (text.empty()) continue;
    if (!labels.empty()) labels += L" / ";
    labels += text;
  }
  return labels;
}

void Press(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

bool TimedOut(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start > Patience;
}

// Waits for a dialog of the process other than `except` (nullptr: any).
HWND WaitForDialog(DWORD processId, HANDLE process, HWND except) {
  const auto start = std::chrono::steady_clock::now();
  while (!TimedOut(start)) {
    for (HWND dialog : DialogsOf(processId))
      if (dialog != except) return dialog;
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

// The browser selects its start folder in its tree after it shows: waits (a while at most)
// until the selected item is no longer the tree's root.
void WaitForSelectionBelowRoot(HWND browser) {
  HWND tree = nullptr;
  for (HWND child : ChildrenOf(browser))
    if (ClassOf(child) == L"SysTreeView32") tree = child;
  const auto start = std::chrono::steady_clock::now();
  while (tree != nullptr && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    const LRESULT root = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    const LRESULT selected = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (selected != 0 && selected != root) break;
    Sleep(50);
  }
  Sleep(200);  // the selection's notification reaches the browser after the tree changes
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  if (argc < 2) return false;
  options->program = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::wstring option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == L"--folder" && hasValue) {
      options->folder = argv[++i];
      options->setFolder = true;
    } else if (option == L"--password" && hasValue) {
      options->password = argv[++i];
      options->answerPassword = true;
    } else if (option == L"--browse") {
      options->browse = true;
    } else if (option == L"--cancel") {
      options->cancel = true;
    } else if (option == L"--replace" && hasValue) {
      const std::wstring list = argv[++i];
      size_t begin = 0;
      for (;;) {
        const size_t comma = list.find(L',', begin);
        options->replaceAnswers.push_back(list.substr(begin, comma - begin));
        if (comma == std::wstring::npos) break;
        begin = comma + 1;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Answers the dialogs that the extraction opens until the program ends.
bool AnswerUntilExit(const Options& options, const PROCESS_INFORMATION& started, HWND main) {
  std::set<HWND> answered;
  size_t replaceAnswer = 0;
  const auto start = std::chrono::steady_clock::now();
  while (WaitForSingleObject(started.hProcess, 50) != WAIT_OBJECT_0) {
    if (TimedOut(start)) return false;
    for (HWND dialog : DialogsOf(started.dwProcessId)) {
      if (dialog == main || answered.count(dialog) != 0) continue;
      answered.insert(dialog);
      if (HWND field = GetDlgItem(dialog, PasswordField)) {
        std::printf("password dialog: %s\n", Shown(TextOf(dialog)).c_str());
        if (options.answerPassword) {
          SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(options.password.c_str()));
          Press(dialog, IDOK);
        } else {
          Press(dialog, IDCANCEL);
        }
      } else if (GetDlgItem(dialog, YesToAllButton) != nullptr) {
        const std::wstring answer = replaceAnswer < options.replaceAnswers.size()
                                        ? options.replaceAnswers[replaceAnswer++]
                                        : L"close";
        std::printf("replace dialog: %s: %s -> %s\n", Shown(TextOf(dialog)).c_str(),
                    Shown(LabelsOf(dialog)).c_str(), Shown(answer).c_str());
        const int button = answer == L"yes"    ? IDYES
                           : answer == L"no"   ? IDNO
                           : answer == L"all"  ? YesToAllButton
                           : answer == L"none" ? NoToAllButton
                                               : IDCANCEL;
        Press(dialog, button);
      } else {
        std::printf("message: %s: %s | status: %s | %s\n", Shown(TextOf(dialog)).c_str(),
                    Shown(LabelsOf(dialog)).c_str(),
                    Shown(TextOf(GetDlgItem(main, EntryNameLine))).c_str(),
                    Shown(TextOf(GetDlgItem(main, EntryPercentLine))).c_str());
        Press(dialog, IDOK);
      }
      std::fflush(stdout);
    }
    // A closed window's handle may be given to a later one.
    for (auto it = answered.begin(); it != answered.end();)
      it = IsWindow(*it) ? std::next(it) : answered.erase(it);
  }
  return true;
}

int Drive(const Options& options) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  std::wstring commandLine = L"\"" + options.program + L"\"";
  if (!CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &started)) {
    std::printf("cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  bool finished = false;
  HWND main = WaitForDialog(started.dwProcessId, started.hProcess, nullptr);
  if (main != nullptr) {
    std::printf("dialog: %s / %s\n", Shown(TextOf(main)).c_str(), Shown(LabelsOf(main)).c_str());
    std::printf("folder: %s\n", Shown(TextOf(GetDlgItem(main, FolderField))).c_str());
    if (options.setFolder)
      SendMessageW(GetDlgItem(main, FolderField), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(options.folder.c_str()));
    if (options.browse) {
      Press(main, BrowseButton);
      if (HWND browser = WaitForDialog(started.dwProcessId, started.hProcess, main)) {
        WaitForSelectionBelowRoot(browser);
        std::printf("browser: %s\n", Shown(LabelsOf(browser)).c_str());
        Press(browser, IDOK);
        const auto start = std::chrono::steady_clock::now();
        while (IsWindow(browser) && !TimedOut(start)) Sleep(50);
      }
      std::printf("folder after browsing: %s\n",
                  Shown(TextOf(GetDlgItem(main, FolderField))).c_str());
    }
    std::fflush(stdout);
    Press(main, options.cancel ? IDCANCEL : IDOK);
    finished = AnswerUntilExit(options, started, main);
  }
  if (!finished && WaitForSingleObject(started.hProcess, 0) != WAIT_OBJECT_0) {
    std::printf("timeout: the program did not end\n");
    TerminateProcess(started.hProcess, 3);
    WaitForSingleObject(started.hProcess, 5000);
  }
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  std::printf("exit: %lu\n", status);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return finished ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: stub_driver PROGRAM [--folder DIR] [--password TEXT] [--browse] "
                 "[--cancel] [--replace ANSWER,...]\n");
    return 2;
  }
  return Drive(options);
}
