/*
 * Gives the adding tests their tools. The recording handler logs an event of the control as a line
 * and then passes it to the callback a test has set, while the fixture connects that handler to
 * the control and closes the session at the end. Results are checked in two independent ways:
 * ReadArchive takes an archive apart with the project's own reader, and the peer checks run unzip,
 * 7zz and Python in a shell, where exit status 0 means success.
 */
#include "operations_add/add_fixture.h"

#include <filesystem>

#include "archive/read/archive_reader.h"
#include "platform/platform.h"

namespace kolvane::testing {

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }
std::string A(const Text& text) { return platform::TextToAnsi(text); }

// The line is logged before the callback runs, so the log holds the name as the control sent it,
// even when the test then changes it.
void RecordingHandler::ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                         Text& fileComment, int32_t& cancel) {
  log.push_back("Z " + A(filename));
  if (onPreprocess) onPreprocess(filename, fileDate, fileAttrib, fileComment, cancel);
}

void RecordingHandler::Status(const Text& filename, int32_t progress, int32_t& cancel) {
  log.push_back("S " + A(filename) + " " + std::to_string(progress));
  if (onStatus) onStatus(progress, cancel);
}

void RecordingHandler::OverallStatus(const Text& currentfile, int32_t progress,
                                     int32_t& cancel) {
  log.push_back("O " + A(currentfile) + " " + std::to_string(progress));
  if (onOverall) onOverall(progress, cancel);
}

// With no callback the data ends at once. Leaving endOfFile alone would not do, since an empty
// answer by itself does not end an entry.
void RecordingHandler::GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) {
  log.push_back("G " + A(filename));
  if (onGetData)
    onGetData(filename, dataToCompress, endOfFile);
  else
    endOfFile = 1;
}

std::vector<std::string> RecordingHandler::Lines(const std::string& kind) const {
  std::vector<std::string> lines;
  for (const std::string& line : log)
    if (line.compare(0, kind.size() + 1, kind + " ") == 0) lines.push_back(line);
  return lines;
}

// An archive that cannot be opened and one without entries both give an empty vector;
// ArchiveCommentOf tells the two apart.
std::vector<StoredEntry> ReadArchive(const std::string& path, const char* password) {
  std::vector<StoredEntry> entries;
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return entries;
  GlobalInfo global;
  GetGlobalInfo(reader, &global);
  for (uint32_t i = 0; i < global.entryCount; ++i) {
    // The reader stands on the first entry after opening, so it is moved only from the second on.
    // A failure here or below ends the loop, and the entries read so far are returned.
    if (i > 0 && GoToNextEntry(reader, nullptr) != Ok) break;
    StoredEntry entry;
    // The first call fetches only the lengths; the second fills buffers of that size, with one
    // byte more for a terminator that is cut off again below.
    if (GetCurrentEntryInfo(reader, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != Ok) break;
    std::string name(entry.info.nameLength + 1, '\0');
    std::string comment(entry.info.commentLength + 1, '\0');
    GetCurrentEntryInfo(reader, nullptr, name.data(), static_cast<uint32_t>(name.size()), nullptr,
                        0, comment.data(), static_cast<uint32_t>(comment.size()));
    entry.name = name.substr(0, entry.info.nameLength);
    entry.comment = comment.substr(0, entry.info.commentLength);
    entry.readResult = OpenCurrentEntry(reader, password);
    if (entry.readResult == Ok) {
      char buffer[4096];
      int32_t got;
      while ((got = ReadCurrentEntry(reader, buffer, sizeof buffer)) > 0) entry.data.append(buffer, got);
      // A negative count is an error code. It takes precedence over the result of closing, so the
      // first failure is the one reported.
      if (got < 0) entry.readResult = ResultOfNumber(got);
      ArchiveResult closed = CloseCurrentEntry(reader);
      if (entry.readResult == Ok) entry.readResult = closed;
    }
    entries.push_back(std::move(entry));
  }
  ArchiveReader::Close(reader);
  return entries;
}

std::vector<std::string> NamesOf(const std::vector<StoredEntry>& entries) {
  std::vector<std::string> names;
  for (const StoredEntry& entry : entries) names.push_back(entry.name);
  return names;
}

std::string ArchiveCommentOf(const std::string& path) {
  ArchiveReader* reader = ArchiveReader::Open(path);
  // A marker instead of an empty string, so that a missing archive is not taken for one with no
  // comment.
  if (reader == nullptr) return "<not an archive>";
  GlobalInfo global;
  GetGlobalInfo(reader, &global);
  std::string comment(global.commentLength + 1, '\0');
  int32_t length = GetGlobalComment(reader, comment.data(), global.commentLength + 1);
  ArchiveReader::Close(reader);
  return comment.substr(0, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<std::string> LeftoverTemps(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    std::string name = item.path().filename().string();
    if (name.find(".kolvane") != std::string::npos) found.push_back(name);
  }
  return found;
}

bool UnzipTests(const std::string& archive, const std::string& password) {
  if (!PeerAvailable("unzip")) return true;
  std::string pw = password.empty() ? "" : " -P " + ShellQuote(password);
  return RunCommand("unzip -tqq" + pw + " " + ShellQuote(archive) + " >/dev/null 2>&1") == 0;
}

bool SevenZipTests(const std::string& archive, const std::string& password) {
  if (!PeerAvailable("7zz")) return true;
  return RunCommand("7zz t -p" + ShellQuote(password) + " " + ShellQuote(archive) +
                    " >/dev/null 2>&1") == 0;
}

bool PythonReads(const std::string& archive,
                 const std::vector<std::pair<std::string, std::string>>& expected,
                 const std::string& password) {
  if (!PeerAvailable("python3")) return true;
  TempDir scratch;
  std::string args;
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string file = scratch.File("expected" + std::to_string(i));
    WriteFileBytes(file, expected[i].second);
    args.append(" ").append(ShellQuote(expected[i].first)).append(" ").append(ShellQuote(file));
  }
  // Arguments are the archive, the password, then pairs of entry name and file. testzip checks the
  // CRC of every entry, not just the expected ones; a name that is not there raises an error,
  // which also gives a non-zero exit.
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "pwd = sys.argv[2].encode() or None\n"
      "if pwd: z.setpassword(pwd)\n"
      "if z.testzip() is not None: sys.exit(1)\n"
      "a = sys.argv[3:]\n"
      "for name, path in zip(a[0::2], a[1::2]):\n"
      "    if z.read(name) != open(path, 'rb').read(): sys.exit(2)\n";
  std::string scriptFile = scratch.File("check.py");
  WriteFileBytes(scriptFile, script);
  return RunCommand("python3 " + ShellQuote(scriptFile) + " " + ShellQuote(archive) + " " +
                    ShellQuote(password) + args + " >/dev/null 2>&1") == 0;
}

bool PeersExtract(const std::string& archive,
                  const std::vector<std::pair<std::string, std::string>>& expected,
                  const std::string& password) {
  TempDir scratch;
  std::string out = scratch.File("out");
  for (const auto& [name, bytes] : expected) {
    if (PeerAvailable("unzip")) {
      std::string pw = password.empty() ? "" : " -P " + ShellQuote(password);
      // The shell empties the output file before each run, so bytes from an earlier entry cannot
      // pass for this one's. The file is compared only if the tool reported success.
      if (RunCommand("unzip -p" + pw + " " + ShellQuote(archive) + " " + ShellQuote(name) + " >" +
                     ShellQuote(out) + " 2>/dev/null") != 0 ||
          ReadFileBytes(out) != bytes)
        return false;
    }
    if (PeerAvailable("7zz")) {
      if (RunCommand("7zz e -so -p" + ShellQuote(password) + " " + ShellQuote(archive) + " " +
                     ShellQuote(name) + " >" + ShellQuote(out) + " 2>/dev/null") != 0 ||
          ReadFileBytes(out) != bytes)
        return false;
    }
  }
  return true;
}

// The handler exists by now, as member initializers run before this body. The cookie is kept so
// that a test can disconnect it with Unadvise.
AddFixture::AddFixture() { cookie = control.Advise(handler); }

// Closing here, before the members are destroyed, ends the session while its folder is still
// there. Many tests have closed already, so a second Close must be harmless.
AddFixture::~AddFixture() { control.Close(); }

void AddFixture::MakeFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path file = dir.path() / relative;
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file.string(), bytes);
}

}  // namespace kolvane::testing
