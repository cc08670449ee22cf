// Questions on standard input; echo is switched off through termios for secrets.
#include "platform/terminal.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace kolvane::platform {

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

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
  termios saved;
  bool hideEcho = InputIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hideEcho) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hideEcho = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
  }
  bool got = ReadAnswerLine(line);
  if (hideEcho) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return got;
}

}  // namespace kolvane::platform
