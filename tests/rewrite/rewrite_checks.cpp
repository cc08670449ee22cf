/*
 * Judges an archive in two ways: by walking its entries with ArchiveReader and collecting names
 * and data in a map, and by handing the file to command-line tools whose exit status is the
 * verdict. The tool checks ask PeerAvailable first and give a passing value when the tool is
 * missing, while PythonNames then gives an empty string. Paths go through ShellQuote because each
 * command is run by a shell. FilesIn looks at a folder instead of an archive.
 */
#include "rewrite/rewrite_checks.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "archive/read/archive_reader.h"
#include "support/test_files.h"

namespace kolvane::testing {

// An archive that cannot be opened gives an empty map, just as one without entries does. An entry
// that fails is noted under its name and the walk goes on. Of two entries with the same name the
// later one stands.
std::map<std::string, std::string> ReadEntries(const std::string& archivePath,
                                               const char* password) {
  std::map<std::string, std::string> entries;
  ArchiveReader* reader = ArchiveReader::Open(archivePath);
  if (reader == nullptr) return entries;
  for (ArchiveResult step = GoToFirstEntry(reader); step == Ok;
       step = GoToNextEntry(reader, nullptr)) {
    char name[1024] = {0};
    // The room given is one byte short of the buffer, so its last zero stays and `name` ends there
    // at the latest.
    if (GetCurrentEntryInfo(reader, nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0) != Ok)
      break;
    std::string data;
    ArchiveResult opened = OpenCurrentEntry(reader, password);
    if (opened != Ok) {
      entries[name] = "<error " + std::to_string(ResultNumber(opened)) + ">";
      continue;
    }
    std::vector<char> block(4096);
    int32_t got;
    while ((got = ReadCurrentEntry(reader, block.data(), static_cast<uint32_t>(block.size()))) > 0)
      data.append(block.data(), static_cast<size_t>(got));
    // Closed even after a failed read. The read's own error takes precedence over that of the
    // close, and either one replaces the data gathered so far.
    ArchiveResult closed = CloseCurrentEntry(reader);
    if (got < 0 || closed != Ok)
      data = "<error " + std::to_string(got < 0 ? got : ResultNumber(closed)) + ">";
    entries[name] = data;
  }
  ArchiveReader::Close(reader);
  return entries;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    names.insert(item.path().filename().string());
  return names;
}

int UnzipStatus(const std::string& archivePath) {
  if (!PeerAvailable("unzip")) return 0;
  return RunCommand("unzip -tqq " + ShellQuote(archivePath) + " >/dev/null 2>&1");
}

bool UnzipAccepts(const std::string& archivePath) { return UnzipStatus(archivePath) == 0; }

bool SevenZipAccepts(const std::string& archivePath) {
  if (!PeerAvailable("7zz")) return true;
  return RunCommand("7zz t -bso0 -bsp0 " + ShellQuote(archivePath) + " >/dev/null 2>&1") == 0;
}

bool PythonAccepts(const std::string& archivePath) {
  if (!PeerAvailable("python3")) return true;
  // testzip() returns None or the name of the first bad entry, so the exit status is 0 only
  // without one; an exception, as for a file that is no archive, also ends in a non-zero status.
  return RunCommand("python3 -c 'import sys,zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                    ShellQuote(archivePath) + " >/dev/null 2>&1") == 0;
}

std::string PythonNames(const std::string& archivePath) {
  if (!PeerAvailable("python3")) return "";
  std::string command =
      "python3 -c 'import sys,zipfile; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
      ShellQuote(archivePath) + " 2>&1";
  // Standard error is joined to the output, so when Python fails its traceback comes back in place
  // of the names.
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<cannot run python3>";
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

}  // namespace kolvane::testing
