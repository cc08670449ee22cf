// What the self-extractor shows: messages, and the name and percentage of the entry being
// written. Each build of the stub has its own display: display.cpp prints (updated in place
// on a terminal, one line per entry otherwise); windows/dialog_display.cpp shows message
// boxes and the main dialog's status lines.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane::sfx {

// Shows a message; `format` may hold one %s, replaced by the printable name.
void ShowMessage(const char* format, const std::string& name = std::string());
// The same for failures (on standard error where there is one).
void ShowError(const char* format, const std::string& name = std::string());

class ProgressLine {
 public:
  // Without live updates (output that is not a terminal) only finished lines are printed.
  explicit ProgressLine(bool liveUpdates) : liveUpdates_(liveUpdates) {}
  void Begin(const std::string& name);
  // bytesDone of total written so far.
  void Update(uint64_t bytesDone, uint64_t total);
  // Ends the entry's line, with 100% when it was written completely.
  void End(bool complete);

 private:
  bool liveUpdates_;
  bool open_ = false;
  int shownPercent_ = -1;  // the display is updated only when the percentage changes
  std::string name_;
};

}  // namespace kolvane::sfx
