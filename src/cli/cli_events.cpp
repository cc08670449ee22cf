/*
 * Turns the control's events into listing lines and a progress line on standard error, and an
 * interrupt into Cancel. A preprocess event names the current file through BeginFile; Status then
 * moves the byte counters and redraws. The caller brackets the work with BeginWork, BeginItem and
 * EndItem, and the drawing reads the counters they share with Status. BeginWork must come first,
 * since it sets the clock and the total.
 */
#include "cli/cli_events.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/interrupt.h"
#include "platform/terminal.h"
#include "platform/platform.h"

namespace kolvane::cli {

CliEvents::CliEvents(bool showProgress, bool listFiles)
    : m_showProgress(showProgress), m_listFiles(listFiles) {}

std::string CliEvents::ShownName(const std::string& path) const {
  if (m_shownBase.empty()) return path;
  std::string base = m_shownBase;
  // The slash keeps base "/out" from matching "/output/a".
  if (base.back() != '/') base += '/';
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0)
    return path.substr(base.size());
  return path;
}

void CliEvents::BeginFile(const std::string& verb, const std::string& name) {
  m_currentFile = name;
  // No Status has come yet, so an interrupt now counts the file as incomplete.
  m_filePercent = -1;
  if (m_listFiles) {
    // The bar has no line end, so the name would be written onto it.
    ClearProgress();
    const std::string text = "  " + verb + ": " + Printable(ShownName(name)) + "\n";
    if (m_held != nullptr) m_held->append(text);
    else std::fputs(text.c_str(), stderr);
  }
}

void CliEvents::ZipPreprocessFile(Text& filename, Date&, int32_t&, Text&, int32_t& cancel) {
  if (InterruptRequested()) {
    cancel = 1;
    return;
  }
  BeginFile("adding", platform::TextToAnsi(filename));
}

void CliEvents::UnzipPreprocessFile(Text& filename, Date&, int32_t&, int32_t& cancel) {
  if (InterruptRequested()) {
    cancel = 1;
    return;
  }
  std::string target = platform::TextToAnsi(filename);
  if (m_targetFilter) {
    ClearProgress();
    if (!m_targetFilter(target)) {
      cancel = 1;
      return;
    }
    // Hands the path the filter chose back to the control.
    filename = platform::AnsiToText(target);
  }
  BeginFile("extracting", target);
}

// Stops the running file's data; remembers the file when its data is not complete yet.
void CliEvents::StopIfInterrupted(int32_t& cancel) {
  if (!InterruptRequested()) return;
  cancel = 1;
  if (m_filePercent < 100) m_cutShortFile = m_currentFile;
}

void CliEvents::Status(const Text&, int32_t progress, int32_t& cancel) {
  // Stored before the interrupt check, so that a file just reported at 100 is not remembered as
  // cut short.
  m_filePercent = progress;
  StopIfInterrupted(cancel);
  const uint64_t percent = static_cast<uint64_t>(std::clamp(progress, 0, 100));
  // A size times 100 fits 64 bits for any entry below 2^57 bytes; beyond, whole percents.
  const uint64_t part = m_itemBytes < (uint64_t{1} << 57) ? m_itemBytes * percent / 100
                                                           : m_itemBytes / 100 * percent;
  // With 1000 bytes done and a 200-byte item at 25 percent, 1050 are shown.
  m_shownBytes = m_doneBytes + part;
  DrawProgressIfDue();
}

// The bar follows Status alone; this event only offers another chance to cancel.
void CliEvents::OverallStatus(const Text&, int32_t, int32_t& cancel) { StopIfInterrupted(cancel); }

void CliEvents::BeginWork(uint64_t totalBytes) {
  m_totalBytes = totalBytes;
  m_doneBytes = m_itemBytes = m_shownBytes = 0;
  m_started = std::chrono::steady_clock::now();
  m_drawnOnce = false;
}

// An item that never reaches EndItem is not counted: the next BeginItem overwrites its size.
void CliEvents::BeginItem(uint64_t size) {
  m_itemBytes = size;
  m_shownBytes = m_doneBytes;
}

void CliEvents::EndItem() {
  m_doneBytes += m_itemBytes;
  m_itemBytes = 0;
  m_shownBytes = m_doneBytes;
  // An item done without Status events (an entry tested intact ahead) still moves the bar.
  DrawProgressIfDue();
}

void CliEvents::DrawProgressIfDue() {
  if (!m_showProgress) return;
  const auto now = std::chrono::steady_clock::now();
  if (m_drawnOnce && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
  m_lastDrawn = now;
  m_drawnOnce = true;
  DrawProgress();
}

namespace {

// "328.0 MiB": a byte count in binary units, three or four digits shown.
std::string ByteCount(double bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  size_t unit = 0;
  // 1536 becomes "1.5 KiB"; the last unit takes whatever remains, however large.
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) std::snprintf(text, sizeof text, "%.0f B", bytes);
  else std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
  return text;
}

// "1:05" or "2:03:10"; "-:--" when unknown.
std::string Duration(double seconds) {
  // Written as a negation so that NaN is caught too; the upper limit is 100 hours.
  if (!(seconds >= 0) || seconds > 360000) return "-:--";
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

void CliEvents::DrawProgress() {
  if (!m_showProgress) return;
  const int width = platform::ErrorTerminalColumns(80);
  const uint64_t total = std::max(m_totalBytes, m_shownBytes);  // a file that grew
  // An empty total shows as complete instead of dividing by zero.
  const int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(m_shownBytes) /
                                                          static_cast<double>(total) * 100.0);
  const int barWidth = 20;
  const int filled = percent * barWidth / 100;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '.') + "] ";
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  line += number;
  line += "  " + ByteCount(static_cast<double>(m_shownBytes)) + " of " +
          ByteCount(static_cast<double>(total));
  // The rate over the whole command so far; it settles after the first moments.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
  // Bytes above zero keep the rate above zero, as the time left is divided by it.
  if (elapsed >= 0.5 && m_shownBytes > 0) {
    const double rate = static_cast<double>(m_shownBytes) / elapsed;
    line += "  " + ByteCount(rate) + "/s  " +
            Duration(static_cast<double>(total - m_shownBytes) / rate) + " left";
  }
  std::string name = Printable(ShownName(m_currentFile));
  const size_t used = line.size() + 2;
  // One column stays free so that the line does not wrap. At width 80 with 60 characters so far,
  // room is 17: a longer name shows as "..." and its last 14 characters.
  const size_t room = width > 0 && static_cast<size_t>(width) > used + 1
                          ? static_cast<size_t>(width) - used - 1
                          : 0;
  if (name.size() > room) name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : "";
  if (!name.empty()) line += "  " + name;
  if (static_cast<size_t>(width) <= line.size()) line.resize(width > 1 ? static_cast<size_t>(width) - 1 : 0);
  // Returns to the line's start and, after the text, erases what a longer earlier bar left behind.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  m_barShown = true;
}

void CliEvents::ClearProgress() {
  if (!m_barShown) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  m_barShown = false;
}

}  // namespace kolvane::cli
