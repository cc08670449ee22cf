// Growing an archive in place: the new entry goes where the old directory began, the file
// stays the same file, and the rollback journal makes any failure or interruption leave the
// old archive once kolvane opens it again.
#include "archive/write/grow_archive.h"

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"
#include "archive/write/merge_archive.h"
#include "archive/write/rollback_journal.h"
#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/in_place_file.h"
#include "platform/rewrite_lock.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using platform::FaultPoint;
using testing::BuildArchive;
using testing::BuiltEntry;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

using Entries = std::map<std::string, std::string>;

// Where the central directory of `bytes` begins (a file position).
size_t DirectoryStartOf(const std::string& bytes, const testing::BuildOptions& options) {
  size_t stored = testing::U32At(bytes, testing::EndRecordAt(bytes) + 16);
  return stored + (options.offsetsFromStubEnd ? options.stub.size() : 0);
}

class GrowFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::ResetFaults();
    platform::SetRewriteLockTimeout(60);
  }
  testing::TempDir dir;
  std::string archive = dir.File("archive.zip");
  std::string source = dir.File("source.zip");
  std::string journal = platform::JournalPathOf(dir.File("archive.zip"));
  const std::set<std::string> onlyTheTwo = {"archive.zip", "source.zip"};
};

struct GrowCase {
  const char* label;
  std::vector<BuiltEntry> entries;
  testing::BuildOptions options;
  bool copyDropsBytes;  // the copy leaves out unreferenced bytes that the append keeps
};

class GrowLayouts : public GrowFixture, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(GrowLayouts, AppendsAfterTheOldEntriesAndKeepsTheFile) {
  const GrowCase& c = GetParam();
  const std::string before = BuildArchive(c.entries, c.options);
  WriteFileBytes(archive, before);
  WriteFileBytes(source, BuildArchive({{"new/entry.txt", std::string(3000, 'n')}}));
  platform::FolderIdentity identityBefore, identityAfter;
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityBefore));

  ASSERT_EQ(GrowArchive(archive, source), 0);
  const std::string grown = ReadFileBytes(archive);
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityAfter));
  EXPECT_EQ(identityBefore, identityAfter);
  // Everything in front of the old directory is untouched.
  const size_t oldDirectory = DirectoryStartOf(before, c.options);
  EXPECT_EQ(grown.compare(0, oldDirectory, before, 0, oldDirectory), 0);

  Entries expected;
  for (const BuiltEntry& entry : c.entries) expected[entry.name] = entry.data;
  expected["new/entry.txt"] = std::string(3000, 'n');
  EXPECT_EQ(testing::ReadEntries(archive), expected);
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  EXPECT_TRUE(testing::UnzipStatus(archive) <= 1);
  EXPECT_TRUE(testing::PythonAccepts(archive));

  // The copy makes the same archive, but for the bytes that no entry owns.
  WriteFileBytes(archive, before);
  ASSERT_EQ(MergeArchive(archive, source), 0);
  if (c.copyDropsBytes)
    EXPECT_LT(ReadFileBytes(archive).size(), grown.size());
  else
    EXPECT_TRUE(ReadFileBytes(archive) == grown);
}

std::vector<GrowCase> Layouts() {
  return {
      {"plain", {{"a", "alpha"}, {"b", std::string(5000, 'b')}}, {}, false},
      {"empty", {}, {}, false},
      {"comment", {{"a", "alpha"}}, {"", false, "", "the archive's comment"}, false},
      {"stub", {{"a", "alpha"}, {"b", "bravo"}}, {"#!stub\n", false, "", ""}, false},
      {"stubOffsets", {{"a", "alpha"}}, {"#!stub\n", true, "", "c"}, false},
      {"descriptor", {{"a", "alpha", "", "", "", true}}, {}, false},
      {"gaps", {{"a", "alpha"}, {"b", "bravo"}}, {"", false, "gap!", ""}, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Layouts, GrowLayouts, ::testing::ValuesIn(Layouts()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GrowFixture, KeepsHardLinksAndGrowsTheFileThatALinkNames) {
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}}));
  WriteFileBytes(source, BuildArchive({{"b", "bravo"}}));
  std::error_code error;
  std::filesystem::create_hard_link(archive, dir.File("hard.zip"), error);
  if (error) GTEST_SKIP() << "no hard links here";
  std::filesystem::create_symlink(archive, dir.File("link.zip"), error);
  if (error) GTEST_SKIP() << "no symbolic links here";

  // The copy would split the hard links; the append keeps them.
  EXPECT_EQ(MergeArchive(dir.File("link.zip"), source), -1);
  ASSERT_EQ(GrowArchive(dir.File("link.zip"), source), 0);
  const Entries expected = {{"a", "alpha"}, {"b", "bravo"}};
  EXPECT_EQ(testing::ReadEntries(archive), expected);
  EXPECT_EQ(testing::ReadEntries(dir.File("hard.zip")), expected);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.zip")));
  EXPECT_EQ(std::filesystem::hard_link_count(archive), 2u);
}

TEST_F(GrowFixture, AnEntryOfTheSameNameIsReplacedByTheCopy) {
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}, {"b", "bravo"}}));
  WriteFileBytes(source, BuildArchive({{"a", "new alpha"}}));
  ASSERT_EQ(GrowArchive(archive, source, /*replaceSameName=*/true), 0);
  EXPECT_EQ(testing::ReadEntries(archive), (Entries{{"a", "new alpha"}, {"b", "bravo"}}));
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
}

TEST_F(GrowFixture, RefusesWhatItCannotGrowAndLeavesItAsItWas) {
  struct Refusal {
    const char* label;
    std::string target;
    std::string source;
    int32_t result;
  };
  const std::string good = BuildArchive({{"a", "alpha"}});
  const std::vector<Refusal> refusals = {
      {"target not an archive", "not an archive at all, just some text", good, -2},
      {"source of two entries", good, BuildArchive({{"x", "1"}, {"y", "2"}}), -2},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    WriteFileBytes(archive, refusal.target);
    WriteFileBytes(source, refusal.source);
    EXPECT_EQ(GrowArchive(archive, source), refusal.result);
    EXPECT_EQ(ReadFileBytes(archive), refusal.target);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  }
  std::remove(archive.c_str());
  EXPECT_EQ(GrowArchive(archive, source), -1);  // nothing to grow
}

TEST_F(GrowFixture, AnArchiveThatAReaderHoldsIsNotChanged) {
  const std::string before = BuildArchive({{"a", "alpha"}});
  WriteFileBytes(archive, before);
  WriteFileBytes(source, BuildArchive({{"b", "bravo"}}));
  ArchiveReader* reader = ArchiveReader::Open(archive);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(GrowArchive(archive, source), -1);
  ArchiveReader::Close(reader);
  EXPECT_TRUE(ReadFileBytes(archive) == before);
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
}

// Every write, flush and truncation of the append fails in turn. A success is the new
// archive; a failure leaves the old one, byte for byte, and no journal.
TEST_F(GrowFixture, EveryFailedStepLeavesTheOldArchive) {
  const std::string before = BuildArchive(
      {{"a", std::string(70000, 'a')}, {"b", "bravo"}}, {"stub", true, "", "comment"});
  WriteFileBytes(source, BuildArchive({{"new", std::string(40000, 'n')}}));
  WriteFileBytes(archive, before);
  ASSERT_EQ(GrowArchive(archive, source), 0);
  const std::string grown = ReadFileBytes(archive);

  for (auto [point, label] : {std::pair{FaultPoint::Write, "write"},
                              std::pair{FaultPoint::Flush, "flush"},
                              std::pair{FaultPoint::Truncate, "truncate"}}) {
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(label) + " " + std::to_string(n));
      WriteFileBytes(archive, before);
      platform::ResetFaults();
      platform::InjectFault(point, n);
      int32_t result = GrowArchive(archive, source);
      bool fired = platform::FaultPointCalls(point) >= n;
      platform::ResetFaults();
      EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
      if (result == 0) {
        EXPECT_TRUE(ReadFileBytes(archive) == grown);
      } else {
        EXPECT_EQ(result, -3);
        EXPECT_TRUE(ReadFileBytes(archive) == before);
        ++failures;
      }
      if (!fired) break;
    }
    EXPECT_GE(failures, 1) << label;
  }
}

// The append fails and so does its own rollback: the journal stays, and the next open of the
// archive by kolvane puts the old archive back.
TEST_F(GrowFixture, AFailedRollbackIsCompletedByTheNextOpen) {
  const std::string before = BuildArchive({{"a", std::string(9000, 'a')}}, {"", false, "", "c"});
  WriteFileBytes(source, BuildArchive({{"new", std::string(9000, 'n')}}));
  int journalsLeft = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    WriteFileBytes(archive, before);
    platform::ResetFaults();
    platform::InjectFault(FaultPoint::Write, n);
    platform::InjectFault(FaultPoint::Truncate, 1);  // the first cut is the rollback's
    int32_t result = GrowArchive(archive, source);
    bool fired = platform::FaultPointCalls(FaultPoint::Write) >= n;
    platform::ResetFaults();
    if (!fired) break;
    EXPECT_EQ(result, -3);
    journalsLeft += platform::PathExists(journal);
    EXPECT_EQ(testing::ReadEntries(archive), (Entries{{"a", std::string(9000, 'a')}}));
    EXPECT_TRUE(ReadFileBytes(archive) == before);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  }
  EXPECT_GE(journalsLeft, 1);
}

// What a crash leaves: a journal written in part (the archive untouched), or a whole journal
// and the archive cut anywhere in the append. Each way in which kolvane opens an archive puts
// the old one back, or ignores the torn journal, and removes the journal.
TEST_F(GrowFixture, EveryOpenRollsBackWhatACrashLeft) {
  const std::string before = BuildArchive({{"a", "alpha"}, {"b", std::string(3000, 'b')}},
                                          {"", false, "", "comment"});
  WriteFileBytes(source, BuildArchive({{"new", std::string(20000, 'n')}}));
  WriteFileBytes(archive, before);
  ASSERT_EQ(GrowArchive(archive, source), 0);
  const std::string grown = ReadFileBytes(archive);
  WriteFileBytes(archive, before);
  {
    FILE* stream = platform::OpenForUpdate(archive);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WriteRollbackJournal(journal, stream, DirectoryStartOf(before, {})));
    fclose(stream);
  }
  const std::string whole = ReadFileBytes(journal);
  ASSERT_EQ(whole.size(), journal::HeaderSize + before.size() - DirectoryStartOf(before, {}));

  struct Leftover {
    std::string label;
    std::string archive;
    std::string journal;
  };
  std::vector<Leftover> leftovers;
  for (size_t cut : {size_t{0}, size_t{5}, journal::HeaderSize - 1, journal::HeaderSize,
                     whole.size() - 1})
    leftovers.push_back({"journal cut at " + std::to_string(cut), before, whole.substr(0, cut)});
  for (size_t at : {size_t{3}, journal::OldLengthOffset, journal::SavedLengthOffset,
                    journal::CrcOffset, whole.size() - 1}) {
    std::string flipped = whole;
    flipped[at] ^= 0x40;
    leftovers.push_back({"journal byte " + std::to_string(at) + " flipped", before, flipped});
  }
  const size_t start = DirectoryStartOf(before, {});
  for (size_t length : {start, start + 1, start + 9000, grown.size() - 1, grown.size()})
    leftovers.push_back({"archive cut at " + std::to_string(length), grown.substr(0, length), whole});
  leftovers.push_back({"archive grown past its end", grown + std::string(100, 'z'), whole});

  struct Opener {
    const char* label;
    std::function<void()> open;
  };
  const std::vector<Opener> openers = {
      {"reader", [&] { ArchiveReader::Close(ArchiveReader::Open(archive)); }},
      {"grow", [&] { EXPECT_EQ(GrowArchive(archive, source), 0); }},
      {"merge", [&] { EXPECT_EQ(MergeArchive(archive, source), 0); }},
      {"journal only", [&] { EXPECT_TRUE(RollBackInterruptedGrow(archive)); }},
  };
  for (const Opener& opener : openers) {
    for (const Leftover& leftover : leftovers) {
      SCOPED_TRACE(std::string(opener.label) + ": " + leftover.label);
      WriteFileBytes(archive, leftover.archive);
      WriteFileBytes(journal, leftover.journal);
      opener.open();
      EXPECT_FALSE(platform::PathExists(journal));
      const std::string now = ReadFileBytes(archive);
      if (std::string(opener.label) == "grow")
        EXPECT_TRUE(now == grown);  // rolled back first, then grown again
      else if (std::string(opener.label) == "merge")
        EXPECT_EQ(testing::ReadEntries(archive).size(), 3u);
      else
        EXPECT_TRUE(now == before);
    }
  }
  // Creating an archive anew over one with a journal: the journal is dealt with first, so
  // that it can never be applied to the new archive.
  WriteFileBytes(archive, grown.substr(0, start + 10));
  WriteFileBytes(journal, whole);
  ArchiveWriter* writer = ArchiveWriter::Open(archive);
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(platform::PathExists(journal));
  ArchiveWriter::Close(writer, "");
}

// A reader never rolls back the journal of an append that is still running: the writer holds
// the archive's lock for the whole append, and a reader that finds a journal waits for it.
TEST_F(GrowFixture, AReaderWaitsForALiveAppendInsteadOfRollingItBack) {
  const std::string before = BuildArchive({{"a", "alpha"}});
  WriteFileBytes(archive, before);
  {
    FILE* stream = platform::OpenForUpdate(archive);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WriteRollbackJournal(journal, stream, DirectoryStartOf(before, {})));
    fclose(stream);
  }
  const std::string midway = before.substr(0, DirectoryStartOf(before, {})) + "PK\3\4 partly";
  WriteFileBytes(archive, midway);

  platform::RewriteLock writersLock;
  ASSERT_EQ(writersLock.Acquire(archive, /*inPlace=*/true), platform::LockOutcome::Locked);
  platform::SetRewriteLockTimeout(0);
  EXPECT_EQ(ArchiveReader::Open(archive), nullptr);
  EXPECT_FALSE(RollBackInterruptedGrow(archive));
  EXPECT_TRUE(ReadFileBytes(archive) == midway);
  EXPECT_TRUE(platform::PathExists(journal));

  writersLock.Release();  // the writer died: now the journal is applied
  ArchiveReader* reader = ArchiveReader::Open(archive);
  EXPECT_NE(reader, nullptr);
  ArchiveReader::Close(reader);
  EXPECT_TRUE(ReadFileBytes(archive) == before);
  EXPECT_FALSE(platform::PathExists(journal));
}

}  // namespace
}  // namespace kolvane
