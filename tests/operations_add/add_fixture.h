// What the adding tests share: a control in a private folder with a recording event handler,
// reading an archive back entry by entry, and checks by peer tools.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "kolvane/KolvaneCtrl.h"
#include "support/test_files.h"

namespace kolvane::testing {

Text T(const std::string& bytes);
std::string A(const Text& text);

// Records every event as one line ("Z name", "S name 40", "O name 25", "G name") and lets a
// test answer them.
class RecordingHandler : public KolvaneEvents {
 public:
  std::vector<std::string> log;
  std::function<void(Text& name, Date& date, int32_t& attributes, Text& comment,
                     int32_t& cancel)>
      onPreprocess;
  std::function<void(int32_t progress, int32_t& cancel)> onStatus;
  std::function<void(int32_t progress, int32_t& cancel)> onOverall;
  std::function<void(const Text& name, Text& data, int32_t& endOfFile)> onGetData;

  void ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib, Text& fileComment,
                         int32_t& cancel) override;
  void Status(const Text& filename, int32_t progress, int32_t& cancel) override;
  void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) override;
  void GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) override;
  // Only the lines that begin with `kind` ("S", "O", "Z").
  std::vector<std::string> Lines(const std::string& kind) const;
};

struct StoredEntry {
  std::string name;
  std::string comment;
  std::string data;
  EntryInfo info;
  ArchiveResult readResult = Ok;  // opening and reading the data
};
// Every entry of the archive at `path` in directory order, data decrypted with `password`.
std::vector<StoredEntry> ReadArchive(const std::string& path, const char* password = "");
std::vector<std::string> NamesOf(const std::vector<StoredEntry>& entries);
std::string ArchiveCommentOf(const std::string& path);

// Files in `folder` whose names hold ".kolvane" (temporary archives and locks left behind).
std::vector<std::string> LeftoverTemps(const std::string& folder);

// Peer checks; each returns true when the tool is missing (the caller skips by HaveTool).
bool UnzipTests(const std::string& archive, const std::string& password = "");
bool SevenZipTests(const std::string& archive, const std::string& password = "");
// Python's zipfile reads every entry named in `expected` (entry name -> bytes) with `password`.
bool PythonReads(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& expected,
                 const std::string& password = "");

// unzip -p and 7zz e -so extract every entry named in `expected` to exactly its bytes.
bool PeersExtract(const std::string& archive,
                  const std::vector<std::pair<std::string, std::string>>& expected,
                  const std::string& password = "");

class AddFixture : public ::testing::Test {
 protected:
  AddFixture();
  ~AddFixture() override;

  std::string Path(const std::string& relative) const { return dir.File(relative); }
  // Writes a file under the test folder.
  void MakeFile(const std::string& relative, const std::string& bytes) const;

  TempDir dir;
  CKolvaneCtrl control;
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  uint32_t cookie = 0;
};

}  // namespace kolvane::testing
