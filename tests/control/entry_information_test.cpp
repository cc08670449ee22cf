// The entry-information methods on archives with chosen field values, and on archives
// written by Info-ZIP zip compared with Python zipfile's view of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "control/control_test_access.h"
#include "kolvane/date_conversion.h"
#include "platform/platform.h"
#include "support/raw_zip.h"
#include "support/program_output.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildRawZip;
using testing::RawEntry;
using testing::TempDir;

// Opens small archives through the control and compares what its entry getters report with values
// known beforehand. Most fixtures come from BuildRawZip with chosen fields and go through the
// fixture's Open, which has to run before a getter is called. The last test instead lets zip write
// the archives and takes the expected fields from ReadPeerView, so the two sides come from
// independent readers. Expected bytes pass through T to become Text comparable with the control's
// results.
Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

class EntryInformation : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    const std::string path = folder.File("fixture.zip");
    testing::WriteFileBytes(path, bytes);
    control.OpenZip(T(path));
  }
  // Declared before the control because members are destroyed in reverse order: the control goes
  // first, while the folder object still exists.
  TempDir folder;
  CKolvaneCtrl control;
};

TEST_F(EntryInformation, FieldsAreReportedAsStored) {
  // Fields run name, data, DOS date and time, flags, external attributes, comment.
  Open(BuildRawZip({
      {"unix.txt", "abc", 0x2ACF73CA, 0x0009, 0x81ED0000, "first comment"},
      {"dir/plain.txt", "", 0x00000000, 0x0008, 0x20, ""},
      {"sixty.txt", "12345", 0x2ACF73C0 | 30, 0x0000, 0xFFFFFFFF, "\xc3\xa9t\xc3\xa9"},
  }));
  EXPECT_EQ(control.FileCount(), 3);

  EXPECT_EQ(control.Filename(0), u"unix.txt");
  EXPECT_EQ(control.FileSize(0), 3);
  EXPECT_EQ(control.FileSizeZ(0), 3);
  // The high half 0x2ACF holds year 21 after 1980, month 6, day 15; the low half 0x73CA holds
  // 14:30 and 10 two-second units. That is 2001-06-15 14:30:20, or day 37057 plus 52220/86400.
  EXPECT_NEAR(control.FileDate(0), 37057.604398148, 5e-10);
  // Bit 0 alone decides: 0x0009 has it set beside bit 3, while the next entry's 0x0008 has only
  // bit 3 and must read as not encrypted.
  EXPECT_TRUE(control.IsCrypted(0));  // flags 0x0009
  EXPECT_EQ(control.FileAttribute(0), static_cast<int32_t>(0x81ED0000));  // negative, unshifted
  EXPECT_EQ(control.FileComment(0), u"first comment");

  EXPECT_EQ(control.Filename(1), u"dir/plain.txt");  // slashes as stored
  EXPECT_EQ(control.FileDate(1), 0.0);               // DOS value 0
  EXPECT_FALSE(control.IsCrypted(1));                // flags 0x0008
  EXPECT_EQ(control.FileComment(1), u"");

  // The low five bits count two-second units, so 30 means 60 seconds, which is out of range. The
  // whole date then becomes 0.0 instead of rolling over to the next minute.
  EXPECT_EQ(control.FileDate(2), 0.0);  // 60 seconds
  EXPECT_EQ(control.FileAttribute(2), -1);
  // The bytes are read as UTF-8 although this entry's flags are 0 and so lack the UTF-8 bit
  // 0x0800.
  EXPECT_EQ(control.FileComment(2), u"\u00e9t\u00e9");
  EXPECT_EQ(control.GlobalComment(), u"");
}

TEST_F(EntryInformation, LongTextIsCutToItsBuffer) {
  std::string longName(300, 'n');
  // Index 254 is the last character kept of a 300-character name, so the marker must survive the
  // cut to 255. The G at index 2047 does the same for the archive comment's limit of 2048.
  longName[254] = 'L';
  std::string longComment(400, 'c');
  std::string archiveComment(3000, 'g');
  archiveComment[2047] = 'G';
  Open(BuildRawZip({{longName, "x", 0x2ACF73CA, 0, 0, longComment},
                    {std::string("nul\0name", 8), "y", 0x2ACF73CA, 0, 0,
                     std::string("com\0ment", 8)}},
                   archiveComment));
  EXPECT_EQ(control.Filename(0), T(longName.substr(0, 255)));
  EXPECT_EQ(control.FileComment(0), T(longComment.substr(0, 255)));
  EXPECT_EQ(control.Filename(1), u"nul");
  EXPECT_EQ(control.FileComment(1), u"com");
  EXPECT_EQ(control.GlobalComment(), T(archiveComment.substr(0, 2048)));
}

TEST_F(EntryInformation, GlobalCommentEndsAtItsFirstNul) {
  // The explicit length 10 keeps the NUL and the text behind it in the string; a plain literal
  // would stop at "top" and test nothing.
  Open(BuildRawZip({{"a", "a"}}, std::string("top\0hidden", 10)));
  EXPECT_EQ(control.GlobalComment(), u"top");
}

// One line per entry from Python zipfile: name, size, compressed size, date and time,
// external attributes, flags and comment, text fields in hex.
struct PeerEntry {
  std::string name, comment;
  int64_t size = 0, compressedSize = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint32_t externalAttributes = 0, flags = 0;
};

// Takes two digits per byte, so "6162" gives "ab"; an odd last digit is dropped, and a pair that
// does not start with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Appends to `entries` without clearing it, so callers pass an empty vector. A non-zero exit of
// the script returns false before either output is touched.
bool ReadPeerView(const std::string& archive, std::vector<PeerEntry>* entries,
                  std::string* archiveComment) {
  // An empty comment is printed as "-" because the stream extraction below skips whitespace, and a
  // blank field would shift the ones after it. Names are encoded back with the codec chosen by
  // flag 0x800 to recover their stored bytes, then written in hex so that spaces cannot split
  // them.
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.comment.hex() or '-')\n"
      "for i in z.infolist():\n"
      "  raw = i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
      "  print(raw.hex(), i.file_size,\n"
      "        i.compress_size, *i.date_time, i.external_attr, i.flag_bits,\n"
      "        i.comment.hex() or '-')\n";
  std::string output;
  if (testing::RunProgram({"python3", "-c", script, archive}, &output) != 0) return false;
  std::istringstream lines(output);
  std::string hex;
  lines >> hex;
  *archiveComment = hex == "-" ? "" : FromHex(hex);
  PeerEntry e;
  // The loop ends at the first extraction that fails, normally the end of the output. The comment
  // is read separately because `hex` still holds the name until it is decoded.
  while (lines >> hex >> e.size >> e.compressedSize >> e.year >> e.month >> e.day >> e.hour >>
         e.minute >> e.second >> e.externalAttributes >> e.flags) {
    e.name = FromHex(hex);
    lines >> hex;
    e.comment = hex == "-" ? "" : FromHex(hex);
    entries->push_back(e);
  }
  return true;
}

TEST_F(EntryInformation, MatchesPythonsViewOfArchivesWrittenByZip) {
  if (!testing::HaveTool("zip") || !testing::HaveTool("python3"))
    GTEST_SKIP() << "zip or python3 missing";
  const auto root = folder.path() / "tree";
  std::filesystem::create_directories(root / "sub" / "deeper");
  // A long run of one letter compresses well, so size and compressed size differ and a mix-up of
  // the two getters would show.
  testing::WriteFileBytes((root / "a.txt").string(), std::string(5000, 'a'));
  testing::WriteFileBytes((root / "empty.txt").string(), "");
  testing::WriteFileBytes((root / "sub" / "b.bin").string(), std::string("\0\1\2\3", 4));
  testing::WriteFileBytes((root / "sub" / "deeper" / "caf\xc3\xa9.txt").string(), "coffee");
  testing::WriteFileBytes((root / "secret.txt").string(), std::string(100, 's'));
  std::filesystem::permissions(root / "sub" / "b.bin", std::filesystem::perms::owner_read);

  const std::string plain = folder.File("plain.zip");
  const std::string crypted = folder.File("crypted.zip");
  // Entry comments come one line per entry on standard input (-c), the archive comment
  // after them (-z).
  ASSERT_EQ(testing::RunProgram({"sh", "-c",
                                 "cd \"$1\" && zip -q -r -c -z \"$2\" a.txt empty.txt sub",
                                 "sh", root.string(), plain},
                                nullptr,
                                "comment a\n\ncomment sub\ncomment b\ncomment deeper\n"
                                "comment cafe\nthe archive comment\n"),
            0);
  ASSERT_EQ(testing::RunProgram({"sh", "-c", "cd \"$1\" && zip -q -P pw \"$2\" secret.txt a.txt",
                                 "sh", root.string(), crypted}),
            0);

  for (const std::string& archive : {plain, crypted}) {
    // Fresh for each archive, since ReadPeerView only appends.
    std::vector<PeerEntry> peer;
    std::string archiveComment;
    ASSERT_TRUE(ReadPeerView(archive, &peer, &archiveComment));
    ASSERT_FALSE(peer.empty());
    control.OpenZip(T(archive));
    EXPECT_EQ(control.GlobalComment(), T(archiveComment));
    ASSERT_EQ(control.FileCount(), static_cast<int32_t>(peer.size()));
    for (int32_t i = 0; i < control.FileCount(); ++i) {
      const PeerEntry& e = peer[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(control.Filename(i), T(e.name));
      EXPECT_EQ(control.FileSize(i), e.size);
      EXPECT_EQ(control.FileSizeZ(i), e.compressedSize);
      Date expected = CalendarTimeToDate({e.year, e.month, e.day, e.hour, e.minute, e.second});
      // Guards the next check: 0.0 is also what an invalid date yields, so two failed conversions
      // would otherwise agree.
      EXPECT_NE(expected, 0.0);
      EXPECT_NEAR(control.FileDate(i), expected, 1e-9);
      // Compared as unsigned because the getter returns the same 32 bits as a signed number,
      // negative when the top bit is set.
      EXPECT_EQ(static_cast<uint32_t>(control.FileAttribute(i)), e.externalAttributes);
      EXPECT_EQ(control.IsCrypted(i), (e.flags & 1) != 0);
      EXPECT_EQ(control.FileComment(i), T(e.comment));
    }
    // Descending order walks from the first entry each time and still agrees.
    for (int32_t i = control.FileCount() - 1; i >= 0; --i)
      EXPECT_EQ(control.Filename(i), T(peer[i].name));
  }
  // States the encrypted result outright, without relying on the flags Python reported.
  control.OpenZip(T(crypted));
  EXPECT_TRUE(control.IsCrypted(0));
}

}  // namespace
}  // namespace kolvane
