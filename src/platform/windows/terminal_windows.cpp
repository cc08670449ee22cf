// Questions on standard input or on the console; echo is switched off through the console
// mode for secrets. Also the checks behind the command line's progress display.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "platform/terminal.h"
#include "platform/terminal_os.h"

namespace kolvane::platform {

namespace {

// Echo off on a console input handle for as long as it lives; nothing for a pipe or file.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (GetConsoleMode(input, &saved_) == 0) return;
    active_ = SetConsoleMode(input, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~EchoOff() {
    if (active_) SetConsoleMode(input_, saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

bool InputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool ErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int ErrorTerminalColumns(int fallback) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return fallback;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : fallback;
}

bool ReadLineWithEchoOff(std::string* line, bool* hidden) {
  EchoOff echoOff(GetStdHandle(STD_INPUT_HANDLE));
  *hidden = echoOff.active();
  return ReadAnswerLine(line);
}

bool AskSecretOnTerminal(const std::string& prompt, std::string* line) {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  bool gotLine = false;
  {
    EchoOff echoOff(input);
    DWORD written = 0;
    if (output != INVALID_HANDLE_VALUE) {
      WriteFile(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    }
    line->clear();
    char c;
    DWORD got = 0;
    while (ReadFile(input, &c, 1, &got, nullptr) != 0 && got == 1) {
      if (c == '\n') {
        gotLine = true;
        break;
      }
      if (c != '\r') line->push_back(c);
    }
    if (output != INVALID_HANDLE_VALUE) WriteFile(output, "\r\n", 2, &written, nullptr);
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  CloseHandle(input);
  return gotLine;
}

}  // namespace kolvane::platform
