// The command line's event handler: names of the files as they are processed, progress bars
// on standard error, Cancel on Ctrl-C, and the redirection that `cat` uses.
#pragma once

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

  // The next extracted file goes to `path` instead of its own destination, and any further
  // one of the same call is skipped (empty: off).
  void RedirectExtraction(const std::string& path) {
    m_redirect = path;
    m_redirectTaken = false;
  }
  // The file whose data an interrupt cut short (empty when none was).
  const std::string& CutShortFile() const { return m_cutShortFile; }
  // Removes the progress bar from the terminal line.
  void ClearProgress();

 private:
  void DrawProgress();
  void BeginFile(const std::string& verb, const std::string& name);
  void StopIfInterrupted(int32_t& cancel);

  bool m_showProgress;
  bool m_listFiles;
  std::string m_redirect;
  bool m_redirectTaken = false;
  std::string m_currentFile;
  std::string m_cutShortFile;
  int m_filePercent = -1;
  int m_overallPercent = -1;
  bool m_barShown = false;
};

}  // namespace kolvane::cli
