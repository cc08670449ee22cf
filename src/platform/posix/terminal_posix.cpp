// Questions on standard input; echo is switched off through termios for secrets.
#include "platform/terminal.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace kolvane::platform {

namespace {

// Signals that end a process at a prompt. While echo is off, each one whose action is the
// default first puts the terminal's settings back, so that the shell is not left silent.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
termios g_settingsToRestore;

extern "C" void RestoreTerminalAndEnd(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_settingsToRestore);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void GuardEndingSignals(const termios& settings, bool guard) {
  g_settingsToRestore = settings;
  for (int signalNumber : EndingSignals) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    if (guard && current.sa_handler == SIG_DFL)
      std::signal(signalNumber, RestoreTerminalAndEnd);
    else if (!guard && current.sa_handler == RestoreTerminalAndEnd)
      std::signal(signalNumber, SIG_DFL);
  }
}

}  // namespace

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
    GuardEndingSignals(saved, true);
    hideEcho = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
    if (!hideEcho) GuardEndingSignals(saved, false);
  }
  bool got = ReadAnswerLine(line);
  if (hideEcho) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    GuardEndingSignals(saved, false);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return got;
}

}  // namespace kolvane::platform
