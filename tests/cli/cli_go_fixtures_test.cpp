// Go's archive/zip test archives (Debian's golang-1.19-src installs them) and the ones its
// reader test builds in code, read through the program with the expectations Go's test states:
// whether the archive opens, each entry's name, content, modification time and mode, and which
// entries fail their checksum. Rows where this program deliberately differs say so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

namespace fs = std::filesystem;

const char* const GoTestdata = "/usr/share/go-1.19/src/archive/zip/testdata";

struct GoEntry {
  const char* name;
  const char* content;  // nullptr: the content of the testdata file named by `file`
  const char* utc;      // the modification time Go reports, in UTC, to the second
  unsigned mode;        // the permission bits Go reports, before a umask of 022
  bool checksumError = false;
  const char* file = nullptr;
};

struct GoArchive {
  const char* fixture;  // in Go's testdata, or a name for an archive built below
  bool opens;
  std::vector<GoEntry> entries;
  const char* difference = "";  // where this program deliberately differs from Go
  bool unixModes = false;  // modes made on Unix: given as stored, whatever the umask
};

constexpr unsigned Folder = 01000;  // flags a folder entry in `mode`

const GoEntry TestTxt{"test.txt", "This is a test text file.\n", "2010-09-05 02:12:01", 0644};
const GoEntry Gopher{"gophercolor16x16.png", nullptr, "2010-09-05 05:52:58", 0644, false,
                     "gophercolor16x16.png"};
const std::vector<GoEntry> WindowsTree = {
    {"hello", "world \r\n", "2011-12-08 10:04:24", 0666},
    {"dir/bar", "foo \r\n", "2011-12-08 10:04:50", 0666},
    {"dir/empty", "", "2011-12-08 10:08:06", Folder | 0777},
    {"readonly", "important \r\n", "2011-12-08 10:06:08", 0444},
};
const std::vector<GoEntry> FooBar = {{"foo.txt", "foo\n", "2012-03-09 00:59:10", 0644},
                                     {"bar.txt", "bar\n", "2012-03-09 00:59:12", 0644}};
// Go's writer leaves the DOS date at 0, which Go reads as 1979-11-30; this program gives
// such an entry the DOS epoch, as bsdtar does, instead of a date the format cannot hold.
const char* const DosZeroDifference = "DOS date 0: 1980-01-01 here, 1979-11-30 in Go";
const std::vector<GoEntry> GoWritten = {{"foo.txt", "foo\n", "1980-01-01 00:00:00", 0666},
                                        {"bar.txt", "bar\n", "1980-01-01 00:00:00", 0666}};
const GoEntry World{"\xe4\xb8\x96\xe7\x95\x8c", "", "2017-11-06 21:09:27", 0666};
const GoEntry WorldUnix{"\xe4\xb8\x96\xe7\x95\x8c", "", "2017-11-06 21:09:27", 0644};
const GoEntry TimeTest{"test.txt", "", "2017-11-01 04:11:57", 0666};
const GoEntry TimeTestUnix{"test.txt", "", "2017-11-01 04:11:57", 0644};

const std::vector<GoArchive>& GoArchives() {
  static const std::vector<GoArchive> table = {
      {"test.zip", true, {TestTxt, Gopher}},
      {"test-trailing-junk.zip", true, {TestTxt, Gopher}},
      {"test-prefix.zip", true, {TestTxt, Gopher}},
      {"test-baddirsz.zip", false, {TestTxt, Gopher},
       "its end record gives the directory 152 bytes where 168 lie between the offset and "
       "the end record, which reads as 16 bytes in front of the archive, and no record is "
       "where the directory then starts (offset 970): "
       "refused as damaged here, as bsdtar and Python do and as unzip and 7zz report (exit 2); "
       "Go trusts the offset and ignores the size"},
      {"symlink.zip", true, {{"symlink", "../target", "2012-02-03 21:56:48", 0777}},
       "the link leads outside the destination: made only with --unsafe-links"},
      {"readme.zip", true, {}},
      {"readme.notzip", false, {}},
      {"dd.zip", true, {{"filename", "This is a test textfile.\n", "2011-02-02 13:06:20", 0666}}},
      {"winxp.zip", true, WindowsTree},
      {"unix.zip", true, WindowsTree, "", true},
      {"go-no-datadesc-sig.zip.base64", true, FooBar},
      {"go-with-datadesc-sig.zip", true, GoWritten, DosZeroDifference},
      {"Bad-CRC32-in-data-descriptor", true,
       {{"foo.txt", "foo\n", "1980-01-01 00:00:00", 0666, true}, GoWritten[1]},
       DosZeroDifference},
      {"crc32-not-streamed.zip", true, FooBar},
      {"crc32-not-streamed-corrupt", true,
       {{"foo.txt", "foo\n", "2012-03-09 00:59:10", 0644, true}, FooBar[1]}},
      {"zip64.zip", true,
       {{"README", "This small file is in ZIP64 format.\n", "2012-08-10 14:33:32", 0644}}},
      {"zip64-2.zip", true,
       {{"README", "This small file is in ZIP64 format.\n", "2012-08-10 18:33:32", 0644}}},
      {"utf8-7zip.zip", true, {World}},
      {"utf8-infozip.zip", true, {WorldUnix}},
      {"utf8-osx.zip", true, {WorldUnix}},
      {"utf8-winrar.zip", true, {World}},
      {"utf8-winzip.zip", true, {World}},
      {"time-7zip.zip", true, {TimeTest}},
      {"time-infozip.zip", true, {TimeTestUnix}},
      {"time-osx.zip", true, {TimeTestUnix}},
      {"time-win7.zip", true, {{"test.txt", "", "2017-10-31 21:11:58", 0666}}},
      {"time-winrar.zip", true, {TimeTest}},
      {"time-winzip.zip", true, {TimeTest}},
      {"time-go.zip", true, {TimeTest}},
      {"time-22738.zip", true, {{"file", "", "2000-01-01 00:00:00", 0666}}},
      {"issue-12449", true, {}},  // Go asks only that it opens; its one entry then tests good
  };
  return table;
}

std::string ReadWhole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "(missing)";
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

// The archive bytes of a row: a testdata file as it is (decoded from base64 where Go keeps
// it so), or one of the archives Go's test makes from them or writes out byte by byte.
std::string ArchiveBytes(const CliSandbox& box, const std::string& fixture) {
  const std::string dir = GoTestdata;
  if (fixture.size() > 7 && fixture.substr(fixture.size() - 7) == ".base64") {
    box.Shell("base64 -d " + ShellQuote(dir + "/" + fixture) + " > decoded.zip");
    return box.ReadFile("decoded.zip");
  }
  if (fixture == "Bad-CRC32-in-data-descriptor") {
    std::string bytes = ReadWhole(dir + "/go-with-datadesc-sig.zip");
    bytes[0x2d]++;  // a CRC-32 in a data descriptor
    return bytes;
  }
  if (fixture == "crc32-not-streamed-corrupt") {
    std::string bytes = ReadWhole(dir + "/crc32-not-streamed.zip");
    bytes[0x11]++;  // foo.txt's CRC-32 in its local header and in its central record
    bytes[0x9d]++;
    return bytes;
  }
  if (fixture == "issue-12449") {
    // An entry comment holds the ZIP64 locator's signature 20 bytes before the end record.
    static const unsigned char data[] = {
        0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00, 0x6b, 0xb4, 0xba, 0x46,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
        0x18, 0x00, 0xca, 0x64, 0x55, 0x75, 0x78, 0x0b, 0x00, 0x50, 0x4b, 0x05, 0x06, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x49, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00,
        0x00, 0x31, 0x31, 0x31, 0x32, 0x32, 0x32, 0x0a, 0x50, 0x4b, 0x07, 0x08, 0x1d, 0x88,
        0x77, 0xb0, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x50, 0x4b, 0x01, 0x02,
        0x14, 0x03, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00, 0x6b, 0xb4, 0xba, 0x46, 0x1d, 0x88,
        0x77, 0xb0, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x18, 0x00,
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0x81, 0x00, 0x00, 0x00, 0x00,
        0xca, 0x64, 0x55, 0x75, 0x78, 0x0b, 0x00, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x01, 0x00, 0x49, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x97,
        0x2b, 0x49, 0x23, 0x05, 0xc5, 0x0b, 0xa7, 0xd1, 0x52, 0xa2, 0x9c, 0x50, 0x4b, 0x06,
        0x07, 0xc8, 0x19, 0xc1, 0xaf, 0x94, 0x9c, 0x61, 0x44, 0xbe, 0x94, 0x19, 0x42, 0x58,
        0x12, 0xc6, 0x5b, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
        0x00, 0x69, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00};
    return std::string(reinterpret_cast<const char*>(data), sizeof data);
  }
  return ReadWhole(dir + "/" + fixture);
}

std::string Utc(const CliSandbox& box, const std::string& path) {
  box.Shell("TZ=UTC0 date -r " + ShellQuote(path) + " '+%Y-%m-%d %H:%M:%S' > time.txt");
  std::string text = box.ReadFile("time.txt");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int RunProgram(const CliSandbox& box, const std::string& arguments, std::string* output) {
  const int status = box.Shell("umask 022; TZ=UTC0 " + ShellQuote(ProgramPath()) + " " +
                               arguments + " > out.txt 2>&1");
  *output = box.ReadFile("out.txt");
  return status;
}

TEST(GoFixtures, EachArchiveReadsAsGosTestExpects) {
  if (!fs::exists(GoTestdata))
    GTEST_SKIP() << GoTestdata << " is missing (Debian package golang-1.19-src)";
  for (const GoArchive& row : GoArchives()) {
    SCOPED_TRACE(std::string(row.fixture) + (*row.difference ? " (differs: " : "") +
                 row.difference + (*row.difference ? ")" : ""));
    CliSandbox box;
    box.WriteFile("a.zip", ArchiveBytes(box, row.fixture));
    std::string listing;
    const int listed = RunProgram(box, "list a.zip", &listing);
    EXPECT_EQ(listed == 0, row.opens) << listing;
    if (!row.opens) continue;

    bool anyChecksumError = false;
    for (const GoEntry& entry : row.entries) anyChecksumError |= entry.checksumError;
    std::string tested;
    EXPECT_EQ(RunProgram(box, "test a.zip", &tested) == 0, !anyChecksumError) << tested;
    std::string extracted;
    RunProgram(box, "extract --unsafe-links -d out a.zip", &extracted);

    for (const GoEntry& entry : row.entries) {
      SCOPED_TRACE(entry.name);
      EXPECT_NE(listing.find(entry.name), std::string::npos) << listing;
      const std::string path = box.Path("out/" + std::string(entry.name));
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "not extracted: " << extracted;
        continue;
      }
      if ((entry.mode & Folder) != 0) {
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(Utc(box, path), entry.utc);
        continue;
      }
      std::string content;
      if (S_ISLNK(info.st_mode)) {
        content = fs::read_symlink(path).string();
      } else {
        content = ReadWhole(path);
        EXPECT_EQ(info.st_mode & 0777, entry.mode & 0777 & (row.unixModes ? 0777u : ~0022u));
        EXPECT_EQ(Utc(box, path), entry.utc);
      }
      EXPECT_EQ(content, entry.content ? std::string(entry.content)
                                       : ReadWhole(std::string(GoTestdata) + "/" + entry.file));
      if (entry.checksumError) {
        EXPECT_NE(tested.find(entry.name), std::string::npos) << tested;
        EXPECT_NE(extracted.find(entry.name), std::string::npos) << extracted;
      }
    }
  }
}

}  // namespace
}  // namespace kolvane::cli_test
