// Questions on standard input or on the controlling terminal; echo is switched off through
// termios for secrets. Also the checks behind the command line's progress display.
#include "platform/terminal.h"

#include <csignal>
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

void GuardEndingSignals(bool guard) {
  for (int signalNumber : EndingSignals) {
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
  EchoOff(int fd, bool echoNewline) : fd_(fd) {
    if (isatty(fd) != 1 || tcgetattr(fd, &saved_) != 0) return;
    termios silent = saved_;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (echoNewline) silent.c_lflag |= ECHONL;
    g_terminalToRestore = fd;
    g_settingsToRestore = saved_;
    GuardEndingSignals(true);
    active_ = tcsetattr(fd, TCSAFLUSH, &silent) == 0;
    if (!active_) GuardEndingSignals(false);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    GuardEndingSignals(false);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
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

bool ReadAnswerLine(std::string* line) {
  line->clear();
  bool readAnything = false;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    readAnything = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return readAnything;
}

bool ReadSecretLine(std::string* line) {
  bool hidden;
  bool got;
  {
    EchoOff echoOff(STDIN_FILENO, false);
    hidden = echoOff.active();
    got = ReadAnswerLine(line);
  }
  if (hidden) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return got;
}

bool AskSecretOnTerminal(const std::string& prompt, std::string* line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  bool gotLine = false;
  {
    EchoOff echoOff(tty, true);
    ssize_t shown = write(tty, prompt.data(), prompt.size());
    (void)shown;
    line->clear();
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
