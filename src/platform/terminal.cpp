// The questions on standard input that need no system call of their own.
#include "platform/terminal.h"

#include <cstdio>

#include "platform/terminal_os.h"

namespace kolvane::platform {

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
  bool hidden = false;
  const bool got = ReadLineWithEchoOff(line, &hidden);
  if (hidden) {  // the line end typed was not echoed
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return got;
}

}  // namespace kolvane::platform
