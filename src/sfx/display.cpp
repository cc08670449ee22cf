/*
 * Prints messages and the current entry's progress through C stdio. Begin opens a line, Update
 * rewrites it in place after a carriage return, and End finishes it with a newline. Without live
 * updates the name is held back until End.
 */
#include "sfx/display.h"

#include <cstdio>

#include "sfx/message_text.h"

namespace kolvane::sfx {

namespace {

void Print(FILE* stream, const char* format, const std::string& name) {
  std::string line = WithName(format, name);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fflush(stdout);
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

void ShowMessage(const char* format, const std::string& name) { Print(stdout, format, name); }
void ShowError(const char* format, const std::string& name) { Print(stderr, format, name); }

void ProgressLine::Begin(const std::string& name) {
  name_ = PrintableName(name);
  open_ = true;
  shownPercent_ = -1;
  if (liveUpdates_) {
    std::printf("%s", name_.c_str());
    std::fflush(stdout);
  }
}

void ProgressLine::Update(uint64_t bytesDone, uint64_t total) {
  if (!liveUpdates_ || !open_) return;
  // An empty entry counts as 100, which avoids a division by zero; 2,048 of 6,000 bytes gives 34.
  uint64_t percent = total == 0 ? 100 : bytesDone * 100 / total;
  int shown = static_cast<int>(percent > 100 ? 100 : percent);
  if (shown == shownPercent_) return;
  shownPercent_ = shown;
  std::printf("\r%s %3d%%", name_.c_str(), shown);
  std::fflush(stdout);
}

void ProgressLine::End(bool complete) {
  // A second call does nothing, so a caller may end the line at a failure and again on its common
  // way out.
  if (!open_) return;
  open_ = false;
  if (liveUpdates_) std::printf("\r%s", name_.c_str());
  else std::printf("%s", name_.c_str());
  std::printf(complete ? " 100%%\n" : "\n");
  std::fflush(stdout);
}

}  // namespace kolvane::sfx
