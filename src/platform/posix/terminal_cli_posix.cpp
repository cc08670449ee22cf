// The command line's terminal services: progress display checks and a password question on
// the controlling terminal.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace kolvane::platform {

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int ErrorTerminalColumns(int fallback) {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return fallback;
}

bool AskSecretOnTerminal(const std::string& prompt, std::string* line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  bool restore = tcgetattr(tty, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the user's Enter still moves to the next line
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  ssize_t shown = write(tty, prompt.data(), prompt.size());
  (void)shown;
  line->clear();
  bool gotLine = false;
  char c;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n') {
      gotLine = true;
      break;
    }
    line->push_back(c);
  }
  if (restore) tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  return gotLine;
}

}  // namespace kolvane::platform
