// TestFile and ExtractToMemory: progress and data events with their values, Cancel, folder
// entries, errors in their order, damaged data, and handlers that change the session.
#include <gtest/gtest.h>

#include "archive/archive_types.h"
#include "control/control_errors.h"
#include "operations_extract/extract_fixture.h"

namespace kolvane::testing {
namespace {

using Log = std::vector<std::string>;

// Turns a raised AutomationError into its code, with 0 for a call that raised nothing. The
// method's own return value is lost unless the lambda stores it; exceptions of other types pass
// through.
Scode RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& error) {
    return error.code();
  }
  return 0;
}

class ReadEntryTest : public ExtractTest {};

// Data is handed over in blocks of 2048 bytes, so 5000 bytes make blocks of 2048, 2048 and 904.
TEST_F(ReadEntryTest, ProgressAndDataEventsCarryTheFiguresOfEachBlock) {
  std::string data(5000, 'x');
  data[2048] = 'y';  // the second block begins with y
  OpenRaw({{"big.txt", data}, {"small.txt", "abc"}});

  EXPECT_EQ(control_.TestFile(u"big.txt"), 0);
  // The percentages are rounded down: 2048 of 5000 is 40.96 and gives 40, 4096 is 81.92 and gives
  // 81.
  EXPECT_EQ(handler_->log, (Log{"Status big.txt 40", "Status big.txt 81", "Status big.txt 100"}));

  handler_->log.clear();
  EXPECT_EQ(control_.ExtractToMemory(u"BIG.TXT"), 0);  // letters match without case
  ASSERT_EQ(handler_->log.size(), 4u);
  // A data line holds the name as the caller wrote it, the position where the block starts, the
  // text and the end flag.
  EXPECT_EQ(handler_->log[0], "DataIn BIG.TXT 0 " + std::string(2048, 'x') + " 0");
  EXPECT_EQ(handler_->log[1], "DataIn BIG.TXT 2048 y" + std::string(2047, 'x') + " 0");
  EXPECT_EQ(handler_->log[2], "DataIn BIG.TXT 4096 " + std::string(904, 'x') + " 0");
  // The closing event has no text, the total size as its position and -1 as its flag.
  EXPECT_EQ(handler_->log[3], "DataIn BIG.TXT 5000  -1");
  EXPECT_EQ(control_.Filename(1), u"small.txt");  // lookups leave the found entry current
  EXPECT_EQ(control_.Filename(0), u"big.txt");
}

TEST_F(ReadEntryTest, BlocksAreCutAtTheirFirstNulWhilePositionsCountEveryByte) {
  // 3 + 2045 bytes fill the first block exactly, so "tail" starts the second at 2048. The explicit
  // length 3 is needed because a literal would otherwise end at its NUL.
  std::string data = std::string("a\0b", 3) + std::string(2045, 'c') + "tail";
  OpenRaw({{"nul.bin", data}, {"three.bin", std::string("a\0b", 3)}, {"empty.bin", ""}});
  EXPECT_EQ(control_.ExtractToMemory(u"nul.bin"), 0);
  // The first block shows just "a", yet the next position is 2048 and the final one 2052, the full
  // size.
  EXPECT_EQ(handler_->log,
            (Log{"DataIn nul.bin 0 a 0", "DataIn nul.bin 2048 tail 0", "DataIn nul.bin 2052  -1"}));

  handler_->log.clear();
  control_.ExtractToMemory(u"three.bin");
  control_.ExtractToMemory(u"empty.bin");
  control_.TestFile(u"empty.bin");  // no bytes, no progress
  // An empty entry still gets its closing event from ExtractToMemory, while TestFile reports
  // nothing for it.
  EXPECT_EQ(handler_->log,
            (Log{"DataIn three.bin 0 a 0", "DataIn three.bin 3  -1", "DataIn empty.bin 0  -1"}));
}

TEST_F(ReadEntryTest, CancelStopsReadingWithoutAnError) {
  OpenRaw({{"big.txt", std::string(5000, 'x')}});
  // The handler cancels while the first block is being delivered.
  handler_->thenDataIn = [](int32_t, int32_t& cancel, int32_t) { cancel = 1; };
  EXPECT_EQ(control_.ExtractToMemory(u"big.txt"), 0);
  ASSERT_EQ(handler_->log.size(), 2u);
  // The closing position is 2048, the bytes read before the stop, not the entry's 5000.
  EXPECT_EQ(handler_->log[1], "DataIn big.txt 2048  -1");  // the final event still follows

  handler_->log.clear();
  // Here -1 cancels just as 1 did above. TestFile has no closing event, so a single line remains
  // in the log.
  handler_->thenStatus = [](int32_t, int32_t& cancel) { cancel = -1; };
  EXPECT_EQ(control_.TestFile(u"big.txt"), 0);
  EXPECT_EQ(handler_->log, (Log{"Status big.txt 40"}));
}

TEST_F(ReadEntryTest, FolderEntriesReturnAtOnceWithoutEvents) {
  // The two entries differ in their header values, but both names end in a slash and both are
  // treated as folders.
  OpenRaw({{"docs/", "", 0x2ACF73CA, 0, 0x10}, {"marked/", ""}});
  for (const char16_t* name : {u"docs/", u"marked/"}) {
    EXPECT_EQ(control_.TestFile(name), 0);
    EXPECT_EQ(control_.ExtractToMemory(name), 0);
  }
  EXPECT_TRUE(handler_->log.empty());
}

TEST_F(ReadEntryTest, ErrorsComeInTheirOrderBeforeAnyEvent) {
  // Pointers to members run the same checks on both methods.
  for (auto method : {&CKolvaneCtrl::TestFile, &CKolvaneCtrl::ExtractToMemory}) {
    CKolvaneCtrl fresh;
    EXPECT_EQ(RaisedCode([&] { (fresh.*method)(u"a.txt"); }), ErrorZipNotOpen);
  }
  const std::string path = folder_.File("secret.zip");
  WriteFileBytes(folder_.File("plain.txt"), std::string(3000, 'p'));
  if (!HaveTool("zip") || !RunIn(folder_.path().string(), "zip -q -P right secret.zip plain.txt"))
    GTEST_SKIP() << "zip is not available";
  OpenArchive(path);
  for (auto method : {&CKolvaneCtrl::TestFile, &CKolvaneCtrl::ExtractToMemory}) {
    control_.SetPassword(u"");
    // The password is empty at this point too, so getting ErrorFileNotFound shows that the lookup
    // comes before the password check.
    EXPECT_EQ(RaisedCode([&] { (control_.*method)(u"missing.txt"); }), ErrorFileNotFound);
    EXPECT_EQ(RaisedCode([&] { (control_.*method)(u"plain.txt"); }), ErrorNoPassword);
    EXPECT_TRUE(handler_->log.empty());
    // A wrong password passes the one-byte check about once in 256 tries; its data then fails.
    control_.SetPassword(u"wrong");
    // Stays 0 if the call raises, so the condition below can tell a raised error from a negative
    // result.
    int32_t result = 0;
    Scode code = RaisedCode([&] { result = (control_.*method)(u"plain.txt"); });
    EXPECT_TRUE(code == ErrorWrongPassword || (code == 0 && result < 0)) << code;
    // A wrong password that slipped through may have logged events.
    handler_->log.clear();
    control_.SetPassword(u"right");
    EXPECT_EQ((control_.*method)(u"plain.txt"), 0);
    EXPECT_FALSE(handler_->log.empty());
    // The other method's round begins by expecting an empty log.
    handler_->log.clear();
  }
}

TEST_F(ReadEntryTest, DamagedDataIsReportedAndEndsWithoutTheFinalEvent) {
  std::string stored = BuildRawZip({{"flip.txt", std::string(3000, 'f')}});
  // The fixed part of a local header is 30 bytes and "flip.txt" adds 8, so the data begins at 38
  // and this changes its byte 100.
  stored[30 + 8 + 100] ^= 0x01;  // a data byte: the CRC-32 no longer matches
  std::string shortened = BuildRawZip({{"short.txt", std::string(3000, 's')}});
  ClaimUncompressedSize(shortened, 4000);  // more than the data holds
  const std::string deflated = folder_.File("deflated.zip");
  if (!MakePythonZip(deflated, {{"d.txt", "bytes(range(256)) * 40"}}))
    GTEST_SKIP() << "python3 is not available";
  std::string corrupt = ReadFileBytes(deflated);
  // The header and the name "d.txt" take 30 + 5 bytes, so this range lies inside the compressed
  // data and leaves the header intact.
  for (size_t i = 40; i < 60; ++i) corrupt[i] = '\xff';

  struct Case {
    const char* label;
    std::string archive;
    const char16_t* entry;
    int32_t result;
  } cases[] = {
      {"crc mismatch", stored, u"flip.txt", ResultNumber(CrcError)},
      {"fewer bytes than the size", shortened, u"short.txt", ResultNumber(CrcError)},
      {"corrupt deflate data", corrupt, u"d.txt", ResultNumber(DamagedData)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFileBytes(folder_.File("damaged.zip"), c.archive);
    OpenArchive(folder_.File("damaged.zip"));
    EXPECT_EQ(control_.TestFile(c.entry), c.result);
    // Drops the progress lines of TestFile, so that the check below sees data events alone.
    handler_->log.clear();
    EXPECT_EQ(control_.ExtractToMemory(c.entry), c.result);
    // Blocks read before the damage was noticed may be in the log; what must be missing is the
    // closing event with its -1.
    for (const std::string& line : handler_->log) EXPECT_EQ(line.find(" -1"), std::string::npos);
  }
}

TEST_F(ReadEntryTest, NamesLongerThanTheLookupLimitAreFound) {
  // 304 characters, well past the 254 bytes at which Filename cuts a long name in
  // unicode_fields_test.cpp.
  const std::string longName = std::string(300, 'n') + ".txt";
  OpenRaw({{"first.txt", "1"}, {longName, "long entry"}});
  handler_->log.clear();
  EXPECT_EQ(control_.ExtractToMemory(Wide(longName)), 0);
  ASSERT_EQ(handler_->log.size(), 2u);
  EXPECT_EQ(handler_->log[0], "DataIn " + longName + " 0 long entry 0");
  EXPECT_EQ(RaisedCode([&] { control_.TestFile(Wide(std::string(300, 'm'))); }),
            ErrorFileNotFound);
  EXPECT_EQ(control_.Filename(0), u"first.txt");

  // A pattern walk extracts such an entry by its whole stored name.
  std::string nested;
  // Gives 10 * 8 + 50 * 9 = 530 characters. The whole path is long, but its parts are short enough
  // for the file system.
  for (int i = 0; i < 60; ++i) nested += "folder" + std::to_string(i) + "/";
  OpenRaw({{"first.txt", "1"}, {nested + "deep.txt", "deep"}}, "nested.zip");
  UseOutputFolder();
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_EQ(ReadFileBytes(Out(nested + "deep.txt")), "deep");

  // Entries of the same long name are each extracted from their own data, the later last.
  const std::string twice = nested + "twice.txt";
  // Both long entries go to one path. If the walk looked each up by name and took the first match,
  // "older" would be written twice. The output folder set above still applies.
  OpenRaw({{twice, "older"}, {"middle.txt", "m"}, {twice, "newer"}}, "twice.zip");
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_EQ(ReadFileBytes(Out(twice)), "newer");
}

// A handler may call back into the control while an entry is being read. The outer call then has
// to notice that its data is gone and return an error instead of reading on.
TEST_F(ReadEntryTest, HandlersThatEndTheEntrysDataGiveParameterError) {
  OpenRaw({{"big.txt", std::string(5000, 'x')}, {"other.txt", "other"}});
  struct Case {
    const char* label;
    std::function<void(CKolvaneCtrl&)> interrupt;
  } cases[] = {
      {"Close", [](CKolvaneCtrl& c) { c.Close(); }},
      {"TestFile of another entry", [](CKolvaneCtrl& c) { c.TestFile(u"other.txt"); }},
      {"OpenZip", [this](CKolvaneCtrl& c) { c.OpenZip(Wide(folder_.File("t.zip"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Reopened for each method, since the interruption may have left the archive closed.
    OpenArchive(folder_.File("t.zip"));
    bool once = false;
    handler_->thenStatus = [&](int32_t, int32_t&) {
      // `exchange` returns the old value, so the interruption runs once. Without the flag, the
      // TestFile call inside it would raise Status again and recurse without end.
      if (!std::exchange(once, true)) c.interrupt(control_);
    };
    EXPECT_EQ(control_.TestFile(u"big.txt"), ResultNumber(ParameterError));
    // Must go before the archive is used again. The lambda also refers to `once` and `c`, which
    // end with this round.
    handler_->thenStatus = nullptr;
    once = false;
    handler_->thenDataIn = [&](int32_t, int32_t&, int32_t) {
      if (!std::exchange(once, true)) c.interrupt(control_);
    };
    OpenArchive(folder_.File("t.zip"));
    handler_->log.clear();
    EXPECT_EQ(control_.ExtractToMemory(u"big.txt"), ResultNumber(ParameterError));
    // Cleared for the same reason: the handler outlives the locals it refers to.
    handler_->thenDataIn = nullptr;
  }
}

}  // namespace
}  // namespace kolvane::testing
