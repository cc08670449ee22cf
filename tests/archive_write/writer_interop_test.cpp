// Archives our writer produces are tested, listed and extracted by peer tools that no one here
// wrote, and read back by our own reader, each checked on the data bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "archive_write/writer_fixture.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// Checks an archive against a manifest with Python's zipfile: testzip(), then every entry's
// name, size, CRC-32, comment and bytes, and the archive comment.
const char kPythonCheck[] = R"(
import sys, zipfile, zlib
archive, manifest = sys.argv[1], sys.argv[2]
lines = open(manifest).read().split('\n')
comment = bytes.fromhex(lines[0])
expected = [l.split('\t') for l in lines[1:] if l]
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad is not None: sys.exit('testzip failed on %r' % bad)
    if z.comment != comment: sys.exit('archive comment differs')
    infos = z.infolist()
    if len(infos) != len(expected): sys.exit('%d entries, expected %d' % (len(infos), len(expected)))
    for info, (name, size, crc, content, note) in zip(infos, expected):
        raw = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
        if raw != bytes.fromhex(name): sys.exit('name %r differs' % info.filename)
        data = z.read(info)
        if info.file_size != int(size) or len(data) != int(size): sys.exit('size of %r' % info.filename)
        if info.CRC != int(crc) or zlib.crc32(data) != int(crc): sys.exit('crc of %r' % info.filename)
        if data != open(content, 'rb').read(): sys.exit('data of %r' % info.filename)
        if info.comment != bytes.fromhex(note): sys.exit('comment of %r' % info.filename)
)";

// What the writer was asked to store, kept so that each test can compare a peer's result with the
// plan and not with another reading of the archive.
struct Sample {
  std::vector<PlannedEntry> entries;
  std::string comment;
};

// Builds the one plan shared by the whole suite. The order of the entries matters, because the
// tests pair them by index with what a reader or peer lists.
Sample MixedSample() {
  Sample sample;
  // The same text is stored once and deflated at four levels, so these five entries must agree in
  // size and CRC-32 however differently they are packed.
  std::string text = SampleText(150000);
  sample.comment = "archive comment, written at Close";
  // Eleven hand-picked cases: both methods, empty data under each, random data that deflate cannot
  // shrink, a folder, and a name and a comment outside ASCII. The name literal is split before "e"
  // because a hex escape takes in every hex digit that follows, so \x9f and e would be read as one
  // escape.
  sample.entries = {
      {"stored.txt", text, "stored entry", 0, 0},
      {"level0.txt", text, nullptr, 8, 0},
      {"level1.txt", text, nullptr, 8, 1},
      {"level6.txt", text, "six", 8, 6},
      {"level9.txt", text, nullptr, 8, 9},
      {"empty-deflated.bin", "", nullptr, 8, 6},
      {"empty-stored.bin", "", nullptr, 0, 0},
      {"random.bin", RandomBytes(1 << 20, 11), nullptr, 8, 6},
      {"folder/", "", nullptr, 8, 6, 0x10},
      {"folder/inside.txt", "inside a folder\n"},
      {"gr\xc3\xbc\xc3\x9f" "e/na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac.txt", "non-ASCII name\n",
       "caf\xc3\xa9"},
  };
  // These names are 52 to 54 bytes long. With the fixed 46 bytes of a central record, the 110
  // records add 10,890 bytes to the directory, which is more than two blocks of 4,080 bytes. The
  // plan then holds 121 entries.
  for (int i = 0; i < 110; ++i) {
    std::string name = "many/entries/spanning/several/directory/blocks/item" + std::to_string(i);
    sample.entries.push_back({name, "item " + std::to_string(i) + "\n" + SampleText(i * 37)});
  }
  return sample;
}

// Both archives are written once for the suite and then only read, so the tests don't depend on
// each other's order. A test that changed an archive or the sample would break this.
class WriterInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    sample_ = new Sample(MixedSample());
    archive_ = folder_->File("mixed.zip");
    WriteOutcome outcome = WriteArchive(archive_, sample_->entries, sample_->comment.c_str(), 2048);
    // A fatal assertion here returns from this function at once, which would leave emptyArchive_
    // as an empty path.
    for (ArchiveResult result : outcome.entries) ASSERT_EQ(result, Ok);
    ASSERT_EQ(outcome.close, Ok);
    emptyArchive_ = folder_->File("empty.zip");
    ASSERT_EQ(WriteArchive(emptyArchive_, {}, nullptr).close, Ok);
  }
  static void TearDownTestSuite() {
    delete sample_;
    delete folder_;
  }

  static void RequireTool(const char* tool) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }

  // Runs a peer with UTF-8 as the locale, so that non-ASCII names are taken as they are.
  static int Run(const std::string& commandLine) {
    // The locale assignment applies to this one command. Output and errors both go to peer.log,
    // and the redirection empties that file first, so it holds only the latest run. The command
    // line reaches the shell as it stands, so callers must quote each path themselves.
    return RunCommand("LC_ALL=C.UTF-8 " + commandLine + " >" +
                      ShellQuote(folder_->File("peer.log")) + " 2>&1");
  }
  // Reads the log anew at each call, so it has to be called before the next Run replaces the text.
  // Streamed after an EXPECT, it is evaluated only when the check fails.
  static std::string PeerLog() { return ReadFileBytes(folder_->File("peer.log")); }

  // Every file entry extracted into `root` holds its bytes; every folder entry is a folder.
  static void ExpectExtracted(const fs::path& root) {
    for (const PlannedEntry& entry : sample_->entries) {
      // Names are taken as UTF-8, which the non-ASCII entry needs. Each peer extracts into a root
      // of its own, so files left by one cannot satisfy the check of another. Additional files in
      // the root are not noticed.
      fs::path target = root / fs::u8path(entry.name);
      // The trailing slash alone tells a folder from a file. back() needs a name that isn't empty,
      // which holds for the whole sample.
      if (entry.name.back() == '/') {
        EXPECT_TRUE(fs::is_directory(target)) << entry.name;
      } else {
        EXPECT_TRUE(fs::is_regular_file(target)) << entry.name;
        EXPECT_EQ(ReadFileBytes(target.string()), entry.data) << entry.name;
      }
    }
  }

  static TempDir* folder_;
  static Sample* sample_;
  static std::string archive_;
  static std::string emptyArchive_;
};

TempDir* WriterInterop::folder_ = nullptr;
Sample* WriterInterop::sample_ = nullptr;
std::string WriterInterop::archive_;
std::string WriterInterop::emptyArchive_;

TEST_F(WriterInterop, OurReaderReadsEveryEntryBack) {
  ReadBackArchive archive = ReadBack(archive_);
  ASSERT_TRUE(archive.opened);
  EXPECT_EQ(archive.comment, sample_->comment);
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(archive.entries.size(), sample_->entries.size());
  for (size_t i = 0; i < archive.entries.size(); ++i) {
    const PlannedEntry& planned = sample_->entries[i];
    const ReadBackEntry& entry = archive.entries[i];
    EXPECT_EQ(entry.name, planned.name);
    // The format keeps only a comment length, so a null comment and an empty one look the same
    // when read back. Both are compared as "".
    EXPECT_EQ(entry.comment, planned.comment ? planned.comment : "");
    // The expected CRC is computed from the planned bytes, not taken from the archive, so a wrong
    // checksum stored by the writer cannot confirm itself.
    EXPECT_EQ(entry.info.crc, Crc32Of(planned.data)) << planned.name;
    EXPECT_EQ(entry.info.uncompressedSize, planned.data.size()) << planned.name;
    EXPECT_EQ(entry.info.externalAttributes, planned.externalAttributes) << planned.name;
    EXPECT_EQ(entry.data, planned.data) << planned.name;
    EXPECT_EQ(entry.lastRead, 0) << planned.name;
    EXPECT_EQ(entry.close, Ok) << planned.name;
  }
  ReadBackArchive empty = ReadBack(emptyArchive_);
  EXPECT_TRUE(empty.opened);
  EXPECT_EQ(empty.entryCount, 0u);
}

// The expected values travel to the script in a manifest file: the archive comment on the first
// line, then one line per entry with five fields separated by tabs.
TEST_F(WriterInterop, PythonZipfileMatchesNamesSizesCrcsAndData) {
  RequireTool("python3");
  std::string script = folder_->File("check.py");
  WriteFileBytes(script, kPythonCheck);
  // Names and comments are written in hex so that spaces, line breaks and non-ASCII bytes cannot
  // disturb the line format. The comment "six", for example, becomes 736978.
  std::string manifest = HexOf(sample_->comment) + "\n";
  for (size_t i = 0; i < sample_->entries.size(); ++i) {
    const PlannedEntry& entry = sample_->entries[i];
    // The bytes go into a file per entry, named by index, because the entry names hold slashes and
    // the data may be binary.
    std::string content = folder_->File("content" + std::to_string(i));
    WriteFileBytes(content, entry.data);
    // The lines must follow the archive's order, since the script pairs them with infolist() by
    // position. For "folder/inside.txt" the size field is 16. An entry without a comment ends in a
    // tab, which the script splits into an empty last field.
    manifest += HexOf(entry.name) + "\t" + std::to_string(entry.data.size()) + "\t" +
                std::to_string(Crc32Of(entry.data)) + "\t" + content + "\t" +
                HexOf(entry.comment ? entry.comment : "") + "\n";
  }
  WriteFileBytes(folder_->File("manifest"), manifest);
  // The script leaves through sys.exit with a message at the first difference, which gives status
  // 1 and puts the message on stderr, so the log names the entry. Status 0 means that it ran to
  // its end.
  EXPECT_EQ(Run("python3 " + ShellQuote(script) + " " + ShellQuote(archive_) + " " +
                ShellQuote(folder_->File("manifest"))),
            0)
      << PeerLog();
  // A single line break is an empty first line, meaning no archive comment, and no entry lines
  // after it.
  WriteFileBytes(folder_->File("empty-manifest"), "\n");
  EXPECT_EQ(Run("python3 " + ShellQuote(script) + " " + ShellQuote(emptyArchive_) + " " +
                ShellQuote(folder_->File("empty-manifest"))),
            0)
      << PeerLog();
}

TEST_F(WriterInterop, UnzipTestsAndExtracts) {
  RequireTool("unzip");
  EXPECT_EQ(Run("unzip -t " + ShellQuote(archive_)), 0) << PeerLog();
  // Looks at the log of the test run above, so it has to stand before the extraction, which
  // overwrites that log.
  EXPECT_NE(PeerLog().find("No errors detected"), std::string::npos) << PeerLog();
  fs::path out = folder_->path() / "unzip-out";
  EXPECT_EQ(Run("unzip -q " + ShellQuote(archive_) + " -d " + ShellQuote(out.string())), 0)
      << PeerLog();
  // Entries with UTF-8 names are marked as made on NTFS, so unzip keeps their bytes too.
  ExpectExtracted(out);
  // An archive without entries is a warning for unzip (status 1), never an error.
  EXPECT_EQ(Run("unzip -t " + ShellQuote(emptyArchive_)), 1) << PeerLog();
  EXPECT_NE(PeerLog().find("empty"), std::string::npos) << PeerLog();
}

TEST_F(WriterInterop, SevenZipTestsAndExtracts) {
  RequireTool("7zz");
  EXPECT_EQ(Run("7zz t " + ShellQuote(archive_)), 0) << PeerLog();
  EXPECT_NE(PeerLog().find("Everything is Ok"), std::string::npos) << PeerLog();
  fs::path out = folder_->path() / "7zz-out";
  // The folder must follow -o without a space. -y answers every question with yes, so the run
  // cannot wait for input.
  EXPECT_EQ(Run("7zz x -y -o" + ShellQuote(out.string()) + " " + ShellQuote(archive_)), 0)
      << PeerLog();
  ExpectExtracted(out);
  // Unlike unzip, 7zz is expected to report plain success for an archive without entries.
  EXPECT_EQ(Run("7zz t " + ShellQuote(emptyArchive_)), 0) << PeerLog();
}

// Formats a CRC as the peers print it: upper case for 7zz, lower case for unzip. It is padded to
// eight digits, so 0xBEEF gives "0000BEEF" and the CRC of empty data "00000000". The ninth byte of
// the buffer is for the terminator.
std::string CrcHex(uint32_t crc, bool upper) {
  char text[9];
  snprintf(text, sizeof text, upper ? "%08X" : "%08x", crc);
  return text;
}

// The technical listing of 7zz: one "Key = value" block per entry after the "----------" line.
std::vector<std::map<std::string, std::string>> ParseSevenZipListing(const std::string& text) {
  std::vector<std::map<std::string, std::string>> entries;
  std::istringstream lines(text);
  std::string line;
  // The lines before the dashes describe the archive itself, also as "Key = value", and would be
  // taken for an entry if they were not passed over.
  bool inEntries = false;
  while (std::getline(lines, line)) {
    if (line == "----------") {
      inEntries = true;
      entries.emplace_back();
      continue;
    }
    if (!inEntries) continue;
    if (line.empty()) {
      // A new block is started only when the current one has content, so several blank lines in a
      // row don't add empty entries.
      if (!entries.back().empty()) entries.emplace_back();
      continue;
    }
    // Splits at the first " = ", so a value may contain the same characters. In "Size = 150000"
    // the match is at 4, the key is "Size" and the value starts at 7. Lines without the separator
    // are ignored.
    size_t equals = line.find(" = ");
    if (equals != std::string::npos) entries.back()[line.substr(0, equals)] = line.substr(equals + 3);
  }
  // A blank line after the last entry leaves an empty block behind, which would make the count one
  // too high.
  if (!entries.empty() && entries.back().empty()) entries.pop_back();
  return entries;
}

TEST_F(WriterInterop, PeersListTheSameNamesSizesAndCrcs) {
  RequireTool("7zz");
  RequireTool("unzip");
  ASSERT_EQ(Run("7zz l -slt " + ShellQuote(archive_)), 0) << PeerLog();
  // Parsed here, while the log still holds the 7zz listing; the unzip run further down replaces
  // it.
  auto listed = ParseSevenZipListing(PeerLog());
  ASSERT_EQ(listed.size(), sample_->entries.size()) << PeerLog();
  for (size_t i = 0; i < listed.size(); ++i) {
    const PlannedEntry& entry = sample_->entries[i];
    bool folder = entry.name.back() == '/';
    // 7zz lists a folder without its trailing slash, so "folder/" is expected as "folder". The
    // lookup with [] yields an empty string for a missing key, so a missing path or size fails the
    // comparison.
    EXPECT_EQ(listed[i]["Path"], folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name);
    EXPECT_EQ(listed[i]["Size"], std::to_string(entry.data.size())) << entry.name;
    if (!folder) {
      EXPECT_EQ(listed[i]["CRC"], CrcHex(Crc32Of(entry.data), true)) << entry.name;
    }
    EXPECT_EQ(listed[i]["Comment"], entry.comment ? entry.comment : "") << entry.name;
  }

  // unzip -v: one line per entry (length, method, size, ratio, date, time, CRC-32, name);
  // entry comments follow on lines of their own.
  ASSERT_EQ(Run("unzip -v " + ShellQuote(archive_)), 0) << PeerLog();
  // The four groups are length, method, CRC-32 and name. The ratio may be negative, as data that
  // does not shrink grows a little when deflated. Headings, totals and comment lines don't fit the
  // whole pattern and drop out.
  const std::regex entryLine(
      R"(\s*(\d+)\s+(\S+)\s+\d+\s+-?\d+%\s+\S+\s+\S+\s+([0-9a-f]{8})\s+(.*))");
  std::vector<std::vector<std::string>> rows;
  std::string log = PeerLog();
  std::istringstream lines(log);
  std::string line;
  // The match refers to positions inside `line`, so its parts are copied into a row of strings
  // before the next getline changes that line.
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, entryLine))
      rows.push_back({match[0], match[1], match[2], match[3], match[4]});
  }
  ASSERT_EQ(rows.size(), sample_->entries.size()) << log;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlannedEntry& entry = sample_->entries[i];
    EXPECT_EQ(rows[i][1], std::to_string(entry.data.size())) << rows[i][0];
    // The deflate option bits as unzip names them: maximum, fast, super fast, normal.
    const char* expectedMethod = entry.method == 0                       ? "Stored"
                                 : entry.level == 8 || entry.level == 9 ? "Defl:X"
                                 : entry.level == 2                     ? "Defl:F"
                                 : entry.level == 1                     ? "Defl:S"
                                                                        : "Defl:N";
    // The method is looked at before the level, so a stored entry is "Stored" whatever its level.
    // "level0.txt" has method 8 and level 0, which sets no option bits and therefore shows as
    // "Defl:N".
    EXPECT_EQ(rows[i][2], expectedMethod) << rows[i][0];
    EXPECT_EQ(rows[i][3], CrcHex(Crc32Of(entry.data), false)) << rows[i][0];
    // unzip keeps the trailing slash of a folder, so the name is compared unchanged.
    EXPECT_EQ(rows[i][4], entry.name);
  }
}

TEST_F(WriterInterop, BsdtarListsAndExtracts) {
  RequireTool("bsdtar");
  std::string listing = folder_->File("bsdtar.list");
  // The listing goes to a file of its own and stderr is left out of it, because the output is
  // compared as a whole and one warning in it would make it differ.
  EXPECT_EQ(RunCommand("LC_ALL=C.UTF-8 bsdtar -tf " + ShellQuote(archive_) + " >" +
                       ShellQuote(listing)),
            0);
  std::string expected;
  for (const PlannedEntry& entry : sample_->entries) expected += entry.name + "\n";
  EXPECT_EQ(ReadFileBytes(listing), expected);
  fs::path out = folder_->path() / "bsdtar-out";
  // -C changes into a folder that must already exist, whereas unzip and 7zz create their target
  // themselves.
  fs::create_directories(out);
  EXPECT_EQ(Run("bsdtar -xf " + ShellQuote(archive_) + " -C " + ShellQuote(out.string())), 0)
      << PeerLog();
  ExpectExtracted(out);
  EXPECT_EQ(Run("bsdtar -tf " + ShellQuote(emptyArchive_)), 0) << PeerLog();
}

}  // namespace
}  // namespace kolvane::testing
