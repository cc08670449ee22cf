// What the self-extractor prints: messages, and the name and percentage of the entry being
// written (updated in place on a terminal, one line per entry otherwise).
#pragma once

#include <cstdint>
#include <string>

namespace kolvane::sfx {

// A stored name made safe to print: control characters (which could drive the terminal)
// become '?'.
std::string PrintableName(const std::string& name);

// Prints a message on its own line; `format` may hold one %s, replaced by the printable name.
void ShowMessage(const char* format, const std::string& name = std::string());
// The same on standard error, for failures.
void ShowError(const char* format, const std::string& name = std::string());

class ProgressLine {
 public:
  explicit ProgressLine(bool liveUpdates) : liveUpdates_(liveUpdates) {}
  void Begin(const std::string& name);
  // bytesDone of total written so far.
  void Update(uint64_t bytesDone, uint64_t total);
  // Ends the entry's line, with 100% when it was written completely.
  void End(bool complete);

 private:
  bool liveUpdates_;
  bool open_ = false;
  int shownPercent_ = -1;  // the terminal is written only when the percentage changes
  std::string name_;
};

}  // namespace kolvane::sfx
