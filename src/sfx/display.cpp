#include "sfx/display.h"

#include <cstdio>
#include <string_view>

namespace kolvane::sfx {

namespace {

void Print(FILE* stream, const char* format, const std::string& name) {
  std::string_view text = format;
  size_t hole = text.find("%s");
  std::string line(text.substr(0, hole));
  if (hole != std::string_view::npos)
    line += PrintableName(name) + std::string(text.substr(hole + 2));
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fflush(stdout);
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return printable;
}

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
  uint64_t percent = total == 0 ? 100 : bytesDone * 100 / total;
  int shown = static_cast<int>(percent > 100 ? 100 : percent);
  if (shown == shownPercent_) return;
  shownPercent_ = shown;
  std::printf("\r%s %3d%%", name_.c_str(), shown);
  std::fflush(stdout);
}

void ProgressLine::End(bool complete) {
  if (!open_) return;
  open_ = false;
  if (liveUpdates_) std::printf("\r%s", name_.c_str());
  else std::printf("%s", name_.c_str());
  std::printf(complete ? " 100%%\n" : "\n");
  std::fflush(stdout);
}

}  // namespace kolvane::sfx
