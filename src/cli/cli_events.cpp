#include "cli/cli_events.h"

#include <algorithm>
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
  if (base.back() != '/') base += '/';
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0)
    return path.substr(base.size());
  return path;
}

void CliEvents::BeginFile(const std::string& verb, const std::string& name) {
  m_currentFile = name;
  m_filePercent = -1;
  if (m_listFiles) {
    ClearProgress();
    std::fprintf(stderr, "  %s: %s\n", verb.c_str(), Printable(ShownName(name)).c_str());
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
  m_filePercent = progress;
  StopIfInterrupted(cancel);
}

void CliEvents::OverallStatus(const Text&, int32_t progress, int32_t& cancel) {
  StopIfInterrupted(cancel);
  int percent = std::clamp(progress, 0, 100);
  if (percent != m_overallPercent || !m_barShown) {
    m_overallPercent = percent;
    DrawProgress();
  }
}

void CliEvents::DrawProgress() {
  if (!m_showProgress) return;
  int width = platform::ErrorTerminalColumns(80);
  const int barWidth = 30;
  int filled = m_overallPercent * barWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(barWidth - filled), '.');
  std::string name = Printable(ShownName(m_currentFile));
  size_t room = width > barWidth + 12 ? static_cast<size_t>(width - barWidth - 12) : 0;
  if (name.size() > room) name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : "";
  std::fprintf(stderr, "\r[%s] %3d%% %s\x1b[K", bar.c_str(), m_overallPercent, name.c_str());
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
