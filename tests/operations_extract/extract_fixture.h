// Shared pieces of the reading-operation tests: a control with a recording handler, and
// archives written into a private folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvane/KolvaneCtrl.h"
#include "support/function_events.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane::testing {

std::string Ansi(const Text& text);
Text Wide(const std::string& bytes);

// Records every progress and data event as one line: "Status a.txt 40",
// "Overall a.txt 25", "DataIn a.txt 2048 <text> 0", "Unzip <destination> <attributes>".
struct RecordingHandler : FunctionEvents {
  RecordingHandler();
  std::vector<std::string> log;
  // Extra behaviour run after recording (to set Cancel, change values, call the control).
  std::function<void(Text&, Date&, int32_t&, int32_t&)> thenUnzip;
  std::function<void(int32_t progress, int32_t& cancel)> thenStatus;
  std::function<void(int32_t position, int32_t& cancel, int32_t endOfData)> thenDataIn;
};

class ExtractTest : public ::testing::Test {
 protected:
  ExtractTest();
  // Writes the archive bytes to the folder and opens them in the control.
  std::string OpenRaw(const std::vector<RawEntry>& entries, const std::string& name = "t.zip");
  void OpenArchive(const std::string& path);
  // The destination folder for extraction, with BasePath set to it.
  std::string UseOutputFolder(const std::string& name = "out");
  std::string Out(const std::string& relative) const { return output_ + relative; }

  TempDir folder_;
  CKolvaneCtrl control_;
  std::shared_ptr<RecordingHandler> handler_;
  std::string output_;
};

// Runs a peer tool's shell command line inside `folder`; true when it exited with 0.
bool RunIn(const std::string& folder, const std::string& commandLine);

}  // namespace kolvane::testing

namespace kolvane::testing {

// Offsets of the first entry's fields in archive bytes whose first entry starts at 0.
size_t CentralRecordOffset(const std::string& archive);  // of the first central record
void PutU32At(std::string& bytes, size_t offset, uint32_t value);
// Makes the first entry claim `size` uncompressed bytes in both of its headers.
void ClaimUncompressedSize(std::string& archive, uint32_t size);

// Writes a deflated archive with Python's zipfile: each pair is a name and its bytes given
// as a Python expression. false when Python is missing or failed.
bool MakePythonZip(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace kolvane::testing
