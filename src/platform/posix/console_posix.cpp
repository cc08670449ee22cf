/*
 * Asks a stream whether it is a terminal and how wide it is, and reads a line with echo off
 * through /dev/tty, so the prompt works even when the standard streams are redirected.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

namespace kolvane::platform {

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalWidth(FILE* stream, int fallback) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return fallback;
}

bool ReadHiddenLine(const std::string& prompt, std::string* line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  bool restore = tcgetattr(tty, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the closing newline, so the cursor leaves the prompt's line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  ssize_t written = write(tty, prompt.data(), prompt.size());
  (void)written;
  line->clear();
  // Stays false when input ends before a newline, although `line` then holds what was read.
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
