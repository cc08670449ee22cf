// The command line's event handler: names of the files as they are processed, progress bars
// on standard error, Cancel on Ctrl-C, and the choice of where an extracted file goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "kolvane/events.h"

namespace kolvane::cli {

class CliEvents : public KolvaneEvents {
 public:
  CliEvents(bool showProgress, bool listFiles);

  void Status(const Text& filename, int32_t progress, int32_t& cancel) override;
  void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) override;
  void ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib, Text& fileComment,
                         int32_t& cancel) override;
  void UnzipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                           int32_t& cancel) override;
  // The command line adds no data from memory: an entry added so (a folder's) is empty.
  void GetData(const Text&, Text&, int32_t& endOfFile) override { endOfFile = 1; }

  // Decides where the next extracted files go: may change the target path, and returns false
  // to skip the file (empty: every file goes where the control puts it).
  // Names of files below this folder are shown relative to it.
  void SetShownBase(const std::string& folder) { m_shownBase = folder; }
  void SetTargetFilter(std::function<bool(std::string& target)> filter) {
    m_targetFilter = std::move(filter);
  }
  // The file whose data an interrupt cut short (empty when none was).
  const std::string& CutShortFile() const { return m_cutShortFile; }
  // Removes the progress bar from the terminal line.
  void ClearProgress();
  bool ShowsProgress() const { return m_showProgress; }

  // The overall bar counts bytes: BeginWork gives the total of the command (and starts the
  // clock its rate and time left are measured by), BeginItem the size of the file or entry
  // about to be read or written, EndItem counts it done (and draws the bar when due). Status
  // events move the bar within the item.
  void BeginWork(uint64_t totalBytes);
  void BeginItem(uint64_t size);
  void EndItem();
  // With `into`, the listing's lines are appended there instead of printed; null prints them.
  void HoldListing(std::string* into) { m_held = into; }

 private:
  // Draws the bar unless it was drawn less than a tenth of a second ago: a file's Status
  // comes every 2 KiB, and a terminal drawing that often slows the command down.
  void DrawProgressIfDue();
  void DrawProgress();
  void BeginFile(const std::string& verb, const std::string& name);
  void StopIfInterrupted(int32_t& cancel);

  bool m_showProgress;
  bool m_listFiles;
  std::function<bool(std::string& target)> m_targetFilter;
  std::string m_currentFile;
  std::string* m_held = nullptr;
  std::string m_shownBase;
  std::string ShownName(const std::string& path) const;
  std::string m_cutShortFile;
  int m_filePercent = -1;
  bool m_barShown = false;
  uint64_t m_totalBytes = 0;
  uint64_t m_doneBytes = 0;  // of the items ended
  uint64_t m_itemBytes = 0;  // the size of the item in progress
  uint64_t m_shownBytes = 0;  // done, with the part of the item in progress
  std::chrono::steady_clock::time_point m_started;
  std::chrono::steady_clock::time_point m_lastDrawn;
  bool m_drawnOnce = false;
};

}  // namespace kolvane::cli
