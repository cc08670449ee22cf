/*
 * Gives extraction tests a control wired to an event recorder, plus helpers that build or alter
 * archives. The fixture advises the control of its handler at construction, so events are logged
 * from the first call on. Tests write an archive, open it, choose an output folder, then compare
 * the log and the extracted files.
 */
#include "operations_extract/extract_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "platform/platform.h"

namespace kolvane::testing {

std::string Ansi(const Text& text) { return platform::TextToAnsi(text); }
Text Wide(const std::string& bytes) { return platform::AnsiToText(bytes); }

// The lambdas capture this, so the handler must stay at one address; the fixture keeps it behind a
// shared_ptr.
RecordingHandler::RecordingHandler() {
  onStatus = [this](const Text& name, int32_t progress, int32_t& cancel) {
    log.push_back("Status " + Ansi(name) + " " + std::to_string(progress));
    if (thenStatus) thenStatus(progress, cancel);
  };
  onOverallStatus = [this](const Text& name, int32_t progress, int32_t&) {
    log.push_back("Overall " + Ansi(name) + " " + std::to_string(progress));
  };
  onDataIn = [this](const Text& name, int32_t position, const Text& data, int32_t& cancel,
                    int32_t endOfData) {
    log.push_back("DataIn " + Ansi(name) + " " + std::to_string(position) + " " + Ansi(data) +
                  " " + std::to_string(endOfData));
    if (thenDataIn) thenDataIn(position, cancel, endOfData);
  };
  onUnzipPreprocessFile = [this](Text& name, Date& date, int32_t& attributes, int32_t& cancel) {
    // Logged before the hook runs, so the line shows the values offered, not those thenUnzip puts
    // in their place.
    log.push_back("Unzip " + Ansi(name) + " " + std::to_string(attributes));
    if (thenUnzip) thenUnzip(name, date, attributes, cancel);
  };
}

ExtractTest::ExtractTest() : handler_(std::make_shared<RecordingHandler>()) {
  control_.Advise(handler_);
}

std::string ExtractTest::OpenRaw(const std::vector<RawEntry>& entries, const std::string& name) {
  const std::string path = folder_.File(name);
  WriteFileBytes(path, BuildRawZip(entries));
  OpenArchive(path);
  return path;
}

void ExtractTest::OpenArchive(const std::string& path) { control_.OpenZip(Wide(path)); }

std::string ExtractTest::UseOutputFolder(const std::string& name) {
  // Out() joins by plain concatenation, so the slash must be here. The folder itself is not
  // created.
  output_ = folder_.File(name) + "/";
  control_.SetBasePath(Wide(output_));
  return output_;
}

bool RunIn(const std::string& folder, const std::string& commandLine) {
  return RunCommand("cd " + ShellQuote(folder) + " && " + commandLine + " >/dev/null 2>&1") == 0;
}

}  // namespace kolvane::testing

namespace kolvane::testing {

size_t CentralRecordOffset(const std::string& archive) {
  // Takes the first match, so entry data holding these four bytes would be found instead; npos
  // when there is none.
  return archive.find(std::string("PK\x01\x02", 4));
}

void PutU32At(std::string& bytes, size_t offset, uint32_t value) {
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01. The four bytes must already
  // exist.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void ClaimUncompressedSize(std::string& archive, uint32_t size) {
  // The size field is 22 bytes into a local header, which must start at 0, and 24 into a central
  // record. Entry data and CRC stay as they were.
  PutU32At(archive, 22, size);
  PutU32At(archive, CentralRecordOffset(archive) + 24, size);
}

// A Python string literal for any ASCII text.
std::string PythonQuote(const std::string& text) {
  std::string literal = "'";
  for (unsigned char c : text) {
    char escaped[8];
    // Python reads exactly two hex digits, so "a.b" becomes 'a\x2eb' and the b stays separate.
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    literal += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escaped);
  }
  return literal + "'";
}

bool MakePythonZip(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
  if (!HaveTool("python3")) return false;
  std::string script = "import zipfile\nz = zipfile.ZipFile(" + PythonQuote(path) +
                       ", 'w', zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, bytes] : entries)
    script += "z.writestr(" + PythonQuote(name) + ", " + bytes + ")\n";
  script += "z.close()\n";
  return RunCommand("python3 -c " + ShellQuote(script)) == 0;
}

}  // namespace kolvane::testing
