// What the format cannot hold is refused, failed entries are rolled back, and the archive
// closed afterwards is valid and holds the entries completed before.
#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/read/archive_reader.h"
#include "archive/zip_format.h"
#include "archive_write/writer_fixture.h"
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

namespace zf = zipformat;

// The names of the entries our reader lists, each checked against its data.
std::vector<std::string> ValidEntries(const std::string& path,
                                      const std::vector<PlannedEntry>& written) {
  // Failures here don't end the calling test: they are recorded and the names found so far are
  // still returned. An entry that is not in `written` has no data to compare with, but its name is
  // returned, so the caller's comparison of names exposes it.
  ReadBackArchive archive = ReadBack(path);
  EXPECT_TRUE(archive.opened) << path;
  std::vector<std::string> names;
  for (const ReadBackEntry& entry : archive.entries) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.close, Ok) << entry.name;
    for (const PlannedEntry& planned : written) {
      if (planned.name == entry.name) {
        EXPECT_EQ(entry.data, planned.data) << entry.name;
      }
    }
  }
  // The count the reader reports must agree with the number of entries it could actually walk
  // through.
  EXPECT_EQ(archive.entryCount, names.size());
  return names;
}

TEST(WriterLimits, NamesAndCommentsOf65536BytesAreRefused) {
  TempDir dir;
  // The format holds these lengths in 16 bits, so 65,535 is the largest that fits. The cases below
  // keep pointers into both strings, which therefore have to outlive them.
  const std::string longest(65535, 'n');
  const std::string tooLong(65536, 'n');
  struct Case {
    const char* label;
    std::string name;
    const char* comment;
    ArchiveResult expected;
  };
  const Case cases[] = {
      {"longest name", longest, nullptr, Ok},
      {"name too long", tooLong, nullptr, ParameterError},
      {"longest comment", "c", longest.c_str(), Ok},
      {"comment too long", "c", tooLong.c_str(), ParameterError},
  };
  for (const Case& c : cases) {
    std::string path = dir.File("names.zip");
    // The entry under test stands between two ordinary ones. "before" shows that a refusal leaves
    // finished entries alone, and "after" that the writer can still be used.
    std::vector<PlannedEntry> entries = {{"before", "kept"}, {c.name, "x", c.comment}, {"after", "kept too"}};
    WriteOutcome outcome = WriteArchive(path, entries, nullptr);
    EXPECT_EQ(outcome.entries[1], c.expected) << c.label;
    EXPECT_EQ(outcome.close, Ok) << c.label;
    std::vector<std::string> names = ValidEntries(path, entries);
    std::vector<std::string> expected = {"before", "after"};
    // An accepted entry belongs between the two others, which gives "before", "c", "after" for the
    // longest comment. The path is reused in each round, so the list also shows that no entry of
    // the previous archive remains.
    if (c.expected == Ok) expected.insert(expected.begin() + 1, c.name);
    EXPECT_EQ(names, expected) << c.label;
  }
}

TEST(WriterLimits, ArchiveCommentOf65536BytesIsLeftOut) {
  TempDir dir;
  for (size_t length : {65535u, 65536u}) {
    std::string path = dir.File("comment.zip");
    std::string comment(length, 'c');
    WriteOutcome outcome = WriteArchive(path, {{"entry", "data"}}, comment.c_str());
    std::string bytes = ReadFileBytes(path);
    // A comment that is too long is dropped whole, not cut: 65,535 bytes are kept in full, while
    // for 65,536 the expected length is 0 and Close reports ParameterError.
    const size_t kept = length <= 65535 ? length : 0;
    EXPECT_EQ(outcome.close, kept == length ? Ok : ParameterError);
    // Fatal, because the pointer below would otherwise start before the data.
    ASSERT_GE(bytes.size(), 22 + kept);
    // The end record is 22 bytes plus its comment, so it is found by counting back from the end of
    // the file. For the refused comment it has to be the very last 22 bytes, which proves that
    // none of the comment was written.
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 22 - kept;
    EXPECT_EQ(zf::GetU32(end), zf::EndRecordSignature);
    EXPECT_EQ(zf::GetU16(end + zf::endrecord::CommentLength), kept);
    EXPECT_EQ(zf::GetU16(end + zf::endrecord::TotalEntries), 1u);
  }
}

// A count the end record cannot hold (65,535 is its marker) goes into a ZIP64 end record;
// one entry fewer is written without it, as always.
TEST(WriterLimits, EntryCountsPast65534GoIntoAZip64EndRecord) {
  TempDir dir;
  for (uint32_t count : {65534u, 65535u, 70000u}) {
    SCOPED_TRACE(count);
    std::string path = dir.File("count.zip");
    ArchiveWriter* writer = ArchiveWriter::Open(path);
    ASSERT_NE(writer, nullptr);
    char name[16];
    for (uint32_t i = 0; i < count; ++i) {
      snprintf(name, sizeof name, "%05u", i);
      ASSERT_EQ(writer->OpenEntry({.name = name, .time = SampleTime(), .method = 0, .level = 0}),
                Ok)
          << i;
    }
    ASSERT_EQ(writer->CloseEntry(), Ok);
    EXPECT_EQ(writer->EntriesWritten(), count);
    ASSERT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);

    std::string bytes = ReadFileBytes(path);
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 22;
    const bool zip64 = count >= 65535;
    EXPECT_EQ(zf::GetU16(end + zf::endrecord::TotalEntries), zip64 ? 0xffffu : count);
    EXPECT_EQ(zf::GetU32(end - 20) == zf::zip64::LocatorSignature, zip64);
    if (zip64) {
      EXPECT_EQ(zf::GetU64(end - 76 + zf::zip64::EndTotalEntries), count);
    }
    ReadBackArchive archive = ReadBack(path);
    ASSERT_TRUE(archive.opened);
    EXPECT_EQ(archive.entryCount, count);
    ASSERT_EQ(archive.entries.size(), count);
    snprintf(name, sizeof name, "%05u", count - 1);
    EXPECT_EQ(archive.entries.back().name, name);
  }
}

// The size limit (2^63), lowered so that it is reached quickly: the whole archive must fit.
TEST(WriterLimits, EntriesThatWouldPassTheSizeLimitAreRolledBack) {
  const uint64_t limit = 200000;
  struct Case {
    const char* label;
    PlannedEntry big;
  };
  const Case cases[] = {
      {"stored data", {"big", RandomBytes(250000, 1), nullptr, 0, 0}},
      {"compressed data", {"big", RandomBytes(199900, 2), nullptr, 8, 6}},  // input fits, output not
      {"uncompressed size", {"big", std::string(300000, 'z'), nullptr, 8, 9}},  // output tiny
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.File("limit.zip");
    std::vector<PlannedEntry> entries = {{"small", SampleText(5000)}, c.big, {"last", "fits"}};
    ArchiveWriter* writer = ArchiveWriter::Open(path);
    ASSERT_NE(writer, nullptr);
    writer->LimitArchiveSize(limit);
    EXPECT_EQ(AddEntry(writer, entries[0]), Ok) << c.label;
    EXPECT_EQ(AddEntry(writer, entries[1]), ParameterError) << c.label;
    EXPECT_EQ(AddEntry(writer, entries[2]), Ok) << c.label;
    EXPECT_EQ(ArchiveWriter::Close(writer, "comment"), Ok) << c.label;
    EXPECT_LE(ReadFileBytes(path).size(), limit);
    EXPECT_EQ(ValidEntries(path, entries), (std::vector<std::string>{"small", "last"})) << c.label;
    if (PeerAvailable("unzip")) {  // no bytes of the refused entry confuse a peer either
      EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(path) + " >/dev/null 2>&1"), 0) << c.label;
    }
  }
}

TEST(WriterLimits, ArchiveCommentThatWouldPassTheSizeLimitIsLeftOut) {
  TempDir dir;
  std::string path = dir.File("limit.zip");
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  writer->LimitArchiveSize(1000);
  ASSERT_EQ(AddEntry(writer, {"entry", std::string(500, 'a'), nullptr, 0, 0}), Ok);
  std::string comment(500, 'c');
  EXPECT_EQ(ArchiveWriter::Close(writer, comment.c_str()), ParameterError);
  ReadBackArchive archive = ReadBack(path);
  EXPECT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.comment, "");
}

// A write fails at every possible point in turn: the entries that reported success are
// exactly the ones listed, and a successful Close always leaves a valid archive.
TEST(WriterLimits, AFailedWriteAnywhereLeavesAValidArchive) {
  TempDir dir;
  std::vector<PlannedEntry> entries = {
      {"first", SampleText(40000)}, {"second", RandomBytes(70000, 3), "note", 0, 0},
      {"third", SampleText(100)}, {"fourth", ""}};
  int writes = 0;
  {
    // A first run without faults counts the writes, which gives the range of the loop below. The
    // count has to be cleared before it, as earlier tests in this process write too.
    platform::ResetFaults();
    ASSERT_EQ(WriteArchive(dir.File("count.zip"), entries, "end").close, Ok);
    writes = platform::FaultPointCalls(platform::FaultPoint::Write);
  }
  // Makes sure that the loop really covers many points and doesn't pass because it hardly ran.
  ASSERT_GT(writes, 8);
  for (int failing = 1; failing <= writes; ++failing) {
    std::string path = dir.File("fault.zip");
    // Clearing first makes the number passed to InjectFault count from the start of this archive.
    platform::ResetFaults();
    platform::InjectFault(platform::FaultPoint::Write, failing);
    WriteOutcome outcome = WriteArchive(path, entries, "end", 3000);
    // Faults are switched off again before the results are checked, so the archive is read under
    // normal conditions.
    platform::ResetFaults();
    std::vector<std::string> succeeded;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_TRUE(outcome.entries[i] == Ok || outcome.entries[i] == IoError);
      if (outcome.entries[i] == Ok) succeeded.push_back(entries[i].name);
    }
    if (outcome.close == Ok) {
      // If Close succeeded, the fault must have struck while an entry was written, and it may cost
      // that one entry and no other. With four entries, three names remain.
      EXPECT_EQ(succeeded.size(), entries.size() - 1) << "write " << failing;
      EXPECT_EQ(ValidEntries(path, entries), succeeded) << "write " << failing;
    } else {
      EXPECT_EQ(outcome.close, IoError);
      // If Close failed, the fault struck while the archive was being finished, so all four
      // entries had already reported success.
      EXPECT_EQ(succeeded.size(), entries.size()) << "write " << failing;
    }
  }
}

// A failed write reports IoError and keeps the system's error number beside it, whichever
// write it is; a writer that never failed has none.
TEST(WriterLimits, AFailedWriteKeepsTheSystemsErrorBesideTheResult) {
  TempDir dir;
  const std::string data = RandomBytes(200000, 5);
  // Each step's result, and the writer's system error once the first step failed.
  auto run = [&](int failing, int* systemError) {
    platform::ResetFaults();
    platform::InjectFault(platform::FaultPoint::Write, failing);
    ArchiveWriter* writer = ArchiveWriter::Open(dir.File("e.zip"));
    EXPECT_NE(writer, nullptr) << "write " << failing;
    if (writer == nullptr) return InternalError;
    ArchiveResult result =
        writer->OpenEntry({.name = "e", .time = SampleTime(), .method = 0, .level = 0});
    if (result == Ok)
      result = writer->WriteEntryData(data.data(), static_cast<uint32_t>(data.size()));
    if (result == Ok) result = writer->CloseEntry();
    *systemError = writer->SystemError();
    ArchiveWriter::Close(writer, nullptr);
    platform::ResetFaults();
    return result;
  };
  int systemError = -1;
  ASSERT_EQ(run(0, &systemError), Ok);
  EXPECT_EQ(systemError, 0);
  int failures = 0;
  for (int failing = 1; failing <= 4; ++failing) {
    const ArchiveResult result = run(failing, &systemError);
    if (result == Ok) continue;  // fewer writes than that before the archive's end
    ++failures;
    EXPECT_EQ(result, IoError) << "write " << failing;
#ifdef _WIN32
    EXPECT_EQ(systemError, 29) << "write " << failing;  // ERROR_WRITE_FAULT
#else
    EXPECT_EQ(systemError, EIO) << "write " << failing;
#endif
  }
  EXPECT_GE(failures, 1);
}

TEST(WriterLimits, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
  TempDir dir;
  std::string path = dir.File("misuse.zip");
  EXPECT_EQ(ArchiveWriter::Close(nullptr, nullptr), ParameterError);

  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->WriteEntryData("x", 1), ParameterError);
  EXPECT_EQ(writer->CloseEntry(), ParameterError);
  EXPECT_EQ(writer->OpenEntry({.name = nullptr, .time = SampleTime(), .method = 8, .level = 6}),
            ParameterError);
  EXPECT_EQ(writer->OpenEntry({.name = "x", .time = SampleTime(), .method = 1, .level = 6}),
            ParameterError);
  EXPECT_EQ(writer->OpenEntry({.name = "x", .time = SampleTime(), .method = 7, .level = 6}),
            ParameterError);
  EXPECT_EQ(writer->OpenEntry({.name = "x", .time = SampleTime(), .method = -8, .level = 6}),
            ParameterError);
  EXPECT_EQ(writer->OpenEntry({.name = "x", .time = SampleTime(), .method = 8, .level = 10}),
            BadCodecSettings);
  EXPECT_EQ(writer->WriteEntryData("x", 1), ParameterError);  // no entry is open
  EXPECT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);
  EXPECT_EQ(ReadFileBytes(path).size(), 22u);  // nothing of the refused entries remains
}

// A new archive over a file takes its place only at Close, in one rename: a reader of the old
// file goes on reading it, and a writer abandoned before Close leaves it as it was.
TEST(WriterLimits, AFileHeldByOurReaderIsReplacedOnlyAtClose) {
  TempDir dir;
  std::string path = dir.File("held.zip");
  ASSERT_EQ(WriteArchive(path, {{"entry", "data"}}, nullptr).close, Ok);
  std::string before = ReadFileBytes(path);
  ArchiveReader* reader = ArchiveReader::Open(path);
  ASSERT_NE(reader, nullptr);
  ArchiveWriter* abandoned = ArchiveWriter::Open(path);
  ASSERT_NE(abandoned, nullptr);
  EXPECT_EQ(ReadFileBytes(path), before);
  ArchiveWriter::Abandon(abandoned);
  EXPECT_EQ(ReadFileBytes(path), before);
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);
  EXPECT_EQ(ReadFileBytes(path).size(), 22u);
  GlobalInfo info;
  EXPECT_EQ(GetGlobalInfo(reader, &info), Ok);
  EXPECT_EQ(info.entryCount, 1u);  // still the old file
  ArchiveReader::Close(reader);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace kolvane::testing
