// Questions on standard input or on the controlling terminal; echo is switched off through
// termios for secrets. Also the checks behind the command line's progress display.
#include "platform/terminal.h"
#include "platform/terminal_os.h"

#include "platform/platform.h"

#include <csignal>
#include <iterator>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kolvane::platform {

namespace {

// Signals that end a process at a prompt. While echo is off, each one whose action is the
// default first puts the terminal's settings back, so that the shell is not left silent.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
int g_terminalToRestore = -1;
termios g_settingsToRestore;

extern "C" void RestoreTerminalAndEnd(int signalNumber) {
  tcsetattr(g_terminalToRestore, TCSAFLUSH, &g_settingsToRestore);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// At the command line's password prompt an ending signal ends the process at once, whatever
// handler the program keeps for its long operations (which would only ask them to stop and
// leave the prompt reading with echo off): settings back, the line ended, exit 128 + signal.
extern "C" void RestoreTerminalAndExit(int signalNumber) {
  tcsetattr(g_terminalToRestore, TCSAFLUSH, &g_settingsToRestore);
  ssize_t ended = write(g_terminalToRestore, "\n", 1);
  (void)ended;
  _exit(128 + signalNumber);
}

// How the ending signals are handled while echo is off.
enum class SignalsAtPrompt {
  EndIfDefault,  // only signals whose action is the default; they end the process as before
  AlwaysExit,    // every one, through RestoreTerminalAndExit
};

// Installs or removes the guard; `saved` keeps the actions that AlwaysExit replaced.
void GuardEndingSignals(bool guard, SignalsAtPrompt mode, struct sigaction* saved) {
  for (size_t i = 0; i < std::size(EndingSignals); ++i) {
    int signalNumber = EndingSignals[i];
    if (mode == SignalsAtPrompt::AlwaysExit) {
      if (guard) {
        struct sigaction exitAction {};
        exitAction.sa_handler = RestoreTerminalAndExit;
        sigfillset(&exitAction.sa_mask);
        sigaction(signalNumber, &exitAction, &saved[i]);
      } else {
        sigaction(signalNumber, &saved[i], nullptr);
      }
      continue;
    }
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    if (guard && current.sa_handler == SIG_DFL)
      std::signal(signalNumber, RestoreTerminalAndEnd);
    else if (!guard && current.sa_handler == RestoreTerminalAndEnd)
      std::signal(signalNumber, SIG_DFL);
  }
}

// Echo off on a terminal for as long as it lives; nothing when `fd` is not a terminal.
// With `echoNewline` the user's Enter still moves to the next line.
class EchoOff {
 public:
  EchoOff(int fd, bool echoNewline, SignalsAtPrompt mode) : fd_(fd), mode_(mode) {
    if (isatty(fd) != 1 || tcgetattr(fd, &saved_) != 0) return;
    termios silent = saved_;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (echoNewline) silent.c_lflag |= ECHONL;
    g_terminalToRestore = fd;
    g_settingsToRestore = saved_;
    GuardEndingSignals(true, mode_, savedActions_);
    active_ = tcsetattr(fd, TCSAFLUSH, &silent) == 0;
    if (!active_) GuardEndingSignals(false, mode_, savedActions_);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    GuardEndingSignals(false, mode_, savedActions_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  SignalsAtPrompt mode_;
  termios saved_{};
  struct sigaction savedActions_[std::size(EndingSignals)] {};
  bool active_ = false;
};

}  // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int ErrorTerminalColumns(int fallback) {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return fallback;
}

bool ReadLineWithEchoOff(std::string* line, bool* hidden) {
  EchoOff echoOff(STDIN_FILENO, false, SignalsAtPrompt::EndIfDefault);
  *hidden = echoOff.active();
  return ReadAnswerLine(line);
}

bool AskSecretOnTerminal(const std::string& prompt, std::string* line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  bool gotLine = false;
  {
    EchoOff echoOff(tty, true, SignalsAtPrompt::AlwaysExit);
    ssize_t shown = write(tty, prompt.data(), prompt.size());
    (void)shown;
    WipeSecret(*line);
    line->reserve(1024);  // typed passwords then never move, leaving no copy behind
    char c;
    while (read(tty, &c, 1) == 1) {
      if (c == '\n') {
        gotLine = true;
        break;
      }
      line->push_back(c);
    }
  }
  close(tty);
  return gotLine;
}

}  // namespace kolvane::platform
