// The control driven only through CreateObject and dispatch by name, as a script host
// drives it: properties, dispatch failures, automation errors, and an archive written by
// Info-ZIP zip listed entry by entry against Python zipfile's view of it.
#include <filesystem>
#include <sstream>

#include "host/host_fixture.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/program_output.h"

namespace kolvane {
namespace {

using ScriptControl = HostTest;

// Each test makes its own control with NewControl and works it by member name through Get, Put and
// Call, checking the Variant, status or exception information that comes back. The last test has
// zip write an archive, lets ReadWithZipfile turn Python's printed listing into PeerEntry records,
// then opens the same file in the control and compares the two by index. Narrow and AsciiText
// convert between the control's char16_t text and byte strings. Narrow turns every unit from 0x80
// up into '?', so its output suits ASCII comparisons and failure messages.
std::string Narrow(const Text& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST_F(ScriptControl, PropertiesStartAtTheirDefaults) {
  testing::ScriptObject control = NewControl();
  EXPECT_TRUE(control.Get("Password") == Variant(u""));
  EXPECT_TRUE(control.Get("ProcessSubfolders") == Variant(true));
  EXPECT_TRUE(control.Get("PreservePaths") == Variant(true));
  EXPECT_TRUE(control.Get("BasePath") == Variant(u""));
  EXPECT_TRUE(control.Get("CompressionLevel") == Variant(6));
  EXPECT_TRUE(control.Get("compressionlevel") == Variant(6));  // names in any case
}

TEST_F(ScriptControl, PropertySetsConvertClampAndNormalise) {
  testing::ScriptObject control = NewControl();
  // A relative BasePath is taken below the current folder.
  const std::string here = platform::CurrentFolder();
  // The root folder already ends in a slash; adding another would make the expected paths start
  // with "//".
  const Text below = platform::AnsiToText(here == "/" ? here : here + "/");
  struct Case {
    const char* property;
    Variant set;
    Variant reads;
  };
  // The rows run in order on one control, so a row that sets false comes before the one that
  // expects true and a put without effect would show. Out-of-range levels go to the nearest end
  // (-5 to 0, 12 to 9). Only a leading '/' makes a BasePath absolute here: "D:\data" goes below
  // the current folder with its backslashes kept, and a '/' is added at the end unless the path is
  // empty or has one.
  const Case cases[] = {
      {"CompressionLevel", Variant(-5), Variant(0)},
      {"CompressionLevel", Variant(12), Variant(9)},
      {"CompressionLevel", Variant(9), Variant(9)},
      {"CompressionLevel", Variant(0), Variant(0)},
      {"CompressionLevel", Variant(5), Variant(5)},
      {"CompressionLevel", Variant(u"7"), Variant(7)},   // text a script passes
      {"CompressionLevel", Variant(2.5), Variant(2)},    // rounded half to even
      {"BasePath", Variant(u""), Variant(u"")},
      {"BasePath", Variant(u"/data"), Variant(u"/data/")},
      {"BasePath", Variant(u"/data/"), Variant(u"/data/")},
      {"BasePath", Variant(u"data\\files"), Variant(below + u"data\\files/")},
      {"BasePath", Variant(u"D:\\data"), Variant(below + u"D:\\data/")},
      {"BasePath", Variant(u"x"), Variant(below + u"x/")},
      {"BasePath", Variant(static_cast<const char16_t*>(nullptr)), Variant(u"")},
      {"PreservePaths", Variant(0), Variant(false)},
      {"PreservePaths", Variant(5), Variant(true)},  // any non-zero value is true (-1)
      {"ProcessSubfolders", Variant(false), Variant(false)},
      {"ProcessSubfolders", Variant(u"True"), Variant(true)},
      {"Password", Variant(u"s\u00e9cret"), Variant(u"s\u00e9cret")},
      {"Password", Variant(42), Variant(u"42")},
  };
  for (const Case& c : cases) {
    testing::ScriptResult put = control.Put(c.property, c.set);
    // Stops at a refused put, as the read below would then only show an earlier row's value.
    ASSERT_EQ(put.status, SOk) << c.property << " = " << Narrow(ToText(c.set));
    Variant read = control.Get(c.property);
    EXPECT_TRUE(read == c.reads) << c.property << " = " << Narrow(ToText(c.set)) << " reads "
                                 << Narrow(ToText(read));
  }
  // The table last set this property to 5; reading -1 shows that it is stored as a boolean and not
  // as the number given.
  EXPECT_EQ(control.Get("PreservePaths").longValue(), -1);
}

TEST_F(ScriptControl, DispatchFailuresAreStandardCodes) {
  testing::ScriptObject control = NewControl();
  EXPECT_EQ(control.Call("NoSuchMember").status, DispUnknownName);
  // Starts at 0 so that the check after the failed lookup proves the id was written.
  DispId id = 0;
  EXPECT_EQ(control.object().GetIdOfName(u"NoSuchMember", &id), DispUnknownName);
  EXPECT_EQ(id, DispIdUnknown);
  // Invoking by number skips the name lookup, so an id outside the table has its own failure code.
  EXPECT_EQ(control.object().Invoke(999, InvokeMethod, {}, nullptr, nullptr, nullptr),
            DispMemberNotFound);

  // One argument too few here and one too many in the next call give the same code.
  EXPECT_EQ(control.Call("OpenZip").status, DispBadParamCount);
  EXPECT_EQ(control.Call("Close", {Variant(1)}).status, DispBadParamCount);
  // The text cannot become an entry number; argumentError 0 is the position of the sole argument.
  testing::ScriptResult mismatch = control.Call("Filename", {Variant(u"first")});
  EXPECT_EQ(mismatch.status, DispTypeMismatch);
  EXPECT_EQ(mismatch.argumentError, 0u);
  EXPECT_EQ(control.Put("CompressionLevel", Variant(u"high")).status, DispTypeMismatch);
  // 1e10 does not fit in 32 bits, so the conversion fails before the clamp that turns 12 into 9
  // can apply.
  EXPECT_EQ(control.Put("CompressionLevel", Variant(1e10)).status, DispOverflow);
  EXPECT_TRUE(control.Get("CompressionLevel") == Variant(6));  // nothing stored
  // FileCount can be read but not set, which is reported as a missing member and not as an unknown
  // name.
  EXPECT_EQ(control.Put("FileCount", Variant(1)).status, DispMemberNotFound);

  // The whole table answers to its DISPIDs.
  const InterfaceDescription* info = control.object().GetTypeInfo();
  ASSERT_NE(info, nullptr);
  // Adding or removing a member of the control means changing this count.
  EXPECT_EQ(info->members.size(), 33u);
  EXPECT_EQ(control.object().GetIdOfName(u"aboutbox", &id), SOk);
  EXPECT_EQ(id, -552);
  EXPECT_EQ(control.object().GetIdOfName(u"FILESIZEZ", &id), SOk);
  EXPECT_EQ(id, 9);
}

TEST_F(ScriptControl, AutomationErrorsArriveAsExceptionInformation) {
  testing::ScriptObject control = NewControl();
  // A folder that surely does not exist, whatever else is on the machine.
  const std::string missing = folder.File("missing") + "/a.zip";
  const Variant missingZip(Text(missing.begin(), missing.end()));
  struct Case {
    const char* member;
    std::vector<Variant> arguments;
    uint32_t code;
    const char16_t* description;
  };
  // The first three fail because nothing has been opened, the last two because the path's folder
  // is missing. The low 16 bits of each code hold the error number: 0x7D00 is 32000 and 0x0035 is
  // 53, as checked after the loop.
  const Case cases[] = {
      {"FileCount", {}, 0x800A7D00, u"ZIP not open"},
      {"Filename", {Variant(0)}, 0x800A7D00, u"ZIP not open"},
      {"GlobalComment", {}, 0x800A7D00, u"ZIP not open"},
      {"OpenZip", {missingZip}, 0x800A0035, u"Couldn't open ZIP"},
      {"CreateZip", {missingZip, Variant(u"")}, 0x800A0035, u"Couldn't open ZIP"},
  };
  for (const Case& c : cases) {
    testing::ScriptResult result = control.Call(c.member, c.arguments);
    // The exception fields are examined only once the status says that there is an exception.
    ASSERT_EQ(result.status, DispException) << c.member;
    EXPECT_EQ(static_cast<uint32_t>(result.exception.code), c.code) << c.member;
    EXPECT_EQ(result.exception.description, c.description) << c.member;
    EXPECT_EQ(result.exception.source, u"kolvane") << c.member;
    EXPECT_EQ(result.exception.helpContext, 0u);
  }
  // A host that reduces the code to its number in the control facility.
  EXPECT_EQ(control.Call("FileCount").exception.code & 0xFFFF, 32000);
  EXPECT_EQ(control.Call("OpenZip", {missingZip}).exception.code & 0xFFFF, 53);
  // Both OpenZip calls above failed, so this Close has no archive to close and still answers 0.
  EXPECT_TRUE(control.Get("Close") == Variant(0));  // and the control is still usable
}

// Python zipfile's view: the global comment, then one line per entry; text fields in hex.
struct PeerEntry {
  // The name and comment are the decoded bytes; the date ends up as "YYYY-MM-DD hh:mm:ss", with
  // the time present even at midnight.
  std::string name, comment, date;
  int64_t size = 0, compressedSize = 0;
  uint32_t externalAttributes = 0;
  bool encrypted = false;
};

// Returns false if the Python run does not end with 0. Entries are appended in the archive's
// directory order, so the caller passes an empty vector.
bool ReadWithZipfile(const std::string& archive, std::string* globalComment,
                     std::vector<PeerEntry>* entries) {
  // Every field must print as one token without spaces, because the reader splits on whitespace.
  // Hence the hex, the '-' for an empty comment and the 'T' inside the date; an empty field would
  // shift all those after it.
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.comment.hex() or '-')\n"
      "for i in z.infolist():\n"
      "  d = '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time\n"
      "  print(i.filename.encode().hex(), i.file_size, i.compress_size, d.replace(' ', 'T'),\n"
      "        i.external_attr, i.flag_bits & 1, i.comment.hex() or '-')\n";
  std::string output;
  if (testing::RunProgram({"python3", "-c", script, archive}, &output) != 0) return false;
  // Takes two digits at a time, so "6162" gives "ab"; "-" gives an empty string.
  auto unhex = [](const std::string& hex) {
    std::string bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  std::istringstream lines(output);
  std::string hex;
  lines >> hex;
  *globalComment = unhex(hex);
  PeerEntry e;
  std::string nameHex, commentHex;
  int encrypted = 0;
  while (lines >> nameHex >> e.size >> e.compressedSize >> e.date >> e.externalAttributes >>
         encrypted >> commentHex) {
    e.name = unhex(nameHex);
    e.comment = unhex(commentHex);
    // The date part fills positions 0 to 9, so position 10 is the 'T'; a space there matches the
    // control's date text.
    e.date[10] = ' ';
    e.encrypted = encrypted != 0;
    entries->push_back(e);
  }
  return true;
}

// Each byte becomes one char16_t without decoding, so the text must be ASCII.
Variant AsciiText(const std::string& text) { return Variant(Text(text.begin(), text.end())); }

TEST_F(ScriptControl, ListsAnArchiveWrittenByZipAsPythonZipfileSeesIt) {
  if (!testing::HaveTool("zip") || !testing::HaveTool("python3"))
    GTEST_SKIP() << "zip or python3 missing";
  const auto tree = folder.path() / "tree";
  std::filesystem::create_directories(tree / "sub" / "deeper");
  testing::WriteFileBytes((tree / "a.txt").string(), testing::SampleText(5000));
  testing::WriteFileBytes((tree / "empty.txt").string(), "");
  testing::WriteFileBytes((tree / "sub" / "deeper" / "b.bin").string(), testing::RandomBytes(3000, 7));
  testing::WriteFileBytes((tree / "secret.txt").string(), "hidden words");
  const std::string archive = folder.File("peer.zip");
  // Entry comments come one line per entry on standard input, then the archive comment.
  ASSERT_EQ(testing::RunProgram({"sh", "-c", "cd \"$1\" && zip -q -r -c -z \"$2\" a.txt empty.txt sub",
                                 "sh", tree.string(), archive},
                                nullptr, "first comment\n\nsub comment\n\nbinary\nthe archive\n"),
            0);
  // A second run adds this file alone with a password, so that IsCrypted is compared for both
  // plain and encrypted entries. The extra "sh" fills $0, which makes the folder $1 and the
  // archive $2.
  ASSERT_EQ(testing::RunProgram({"sh", "-c", "cd \"$1\" && zip -q -P pw \"$2\" secret.txt", "sh",
                                 tree.string(), archive}),
            0);
  std::string globalComment;
  std::vector<PeerEntry> peer;
  ASSERT_TRUE(ReadWithZipfile(archive, &globalComment, &peer));
  // Keeps the loop below from passing on a short listing, and makes peer[1] valid at the end.
  ASSERT_GE(peer.size(), 5u);

  testing::ScriptObject control = NewControl();
  ASSERT_TRUE(control.Get("OpenZip", {AsciiText(archive)}) == Variant(0));
  ASSERT_TRUE(control.Get("FileCount") == Variant(static_cast<int32_t>(peer.size())));
  EXPECT_EQ(Narrow(control.Get("GlobalComment").textValue()), globalComment);
  for (size_t i = 0; i < peer.size(); ++i) {
    const PeerEntry& e = peer[i];
    const Variant rec(static_cast<int32_t>(i));
    EXPECT_EQ(Narrow(control.Get("Filename", {rec}).textValue()), e.name);
    EXPECT_TRUE(control.Get("FileSize", {rec}) == Variant(static_cast<int32_t>(e.size))) << e.name;
    EXPECT_TRUE(control.Get("FileSizeZ", {rec}) == Variant(static_cast<int32_t>(e.compressedSize)))
        << e.name;
    const Variant date = control.Get("FileDate", {rec});
    EXPECT_EQ(date.type(), VarType::Date);
    Variant dateText;
    ASSERT_EQ(ChangeType(date, VarType::Text, &dateText), SOk);
    std::string expectedDate = e.date;
    // The control's date text leaves out a time of midnight, so "2024-05-01 00:00:00" is expected
    // as "2024-05-01".
    if (expectedDate.ends_with(" 00:00:00")) expectedDate.resize(10);
    EXPECT_EQ(Narrow(dateText.textValue()), expectedDate) << e.name;
    // zip on Unix keeps the file mode in the upper 16 bits: a regular file with mode 0644 gives
    // 0x81A40000, beyond the largest int32_t. The cast wraps it to the negative number that a
    // 32-bit signed member reads as.
    EXPECT_TRUE(control.Get("FileAttribute", {rec}) ==
                Variant(static_cast<int32_t>(e.externalAttributes)))
        << e.name;
    EXPECT_TRUE(control.Get("IsCrypted", {rec}) == Variant(e.encrypted)) << e.name;
    EXPECT_EQ(Narrow(control.Get("FileComment", {rec}).textValue()), e.comment) << e.name;
  }
  // Numeric text converts to an index, unlike "first" in the dispatch failure test.
  EXPECT_TRUE(control.Get("Filename", {Variant(u"1")}) == AsciiText(peer[1].name));  // text index
  EXPECT_TRUE(control.Get("Close") == Variant(0));
  // After Close the control gives the same error as one that never opened an archive.
  EXPECT_EQ(control.Call("FileCount").exception.code, static_cast<Scode>(0x800A7D00));
}

}  // namespace
}  // namespace kolvane
