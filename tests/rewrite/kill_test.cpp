// A child process rewriting a large archive is killed (SIGKILL) at random moments: the
// archive must then be either the old or the new one, complete and readable.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "archive/write/archive_writer.h"
#include "archive/write/encrypt_archive.h"
#include "archive/write/grow_archive.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "archive/write/rollback_journal.h"
#include "platform/in_place_file.h"
#include "platform/rewrite_lock.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* ChildVariable = "KOLVANE_REWRITE_CHILD";

// The child's side: run by the parent as this same test program with the variable set to
// "merge <target> <source>", "grow <target> <source>", "encrypt <target> <source>",
// "create <target> <comment>" or "remove <archive> <name>"; "merge5" and "grow5" add the
// first five entries of the source in one rewrite.
TEST(RewriteChild, RunsTheRequestedRewrite) {
  const char* request = std::getenv(ChildVariable);
  if (request == nullptr) GTEST_SKIP() << "only run as the child of KillTest";
  std::istringstream words(request);
  std::string operation, first, second;
  words >> operation >> first >> second;
  if (operation == "merge") {
    EXPECT_EQ(MergeArchive(first, second), Ok);
  } else if (operation == "grow") {
    EXPECT_EQ(GrowArchive(first, second), Ok);
  } else if (operation == "merge5") {
    EXPECT_EQ(MergeEntries(first, second, 5), Ok);
  } else if (operation == "grow5") {
    EXPECT_EQ(GrowEntries(first, second, 5), Ok);
  } else if (operation == "encrypt") {  // the one-entry archive `second`, encrypted, in place of `first`
    EXPECT_EQ(EncryptArchive(second, first, "pw"), Ok);
  } else if (operation == "create") {  // a new archive with the comment `second`, as CreateZip makes it
    ArchiveWriter* writer = ArchiveWriter::Open(first);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(ArchiveWriter::Close(writer, second.c_str()), Ok);
  } else {
    RemovalOutcome outcome;
    EXPECT_EQ(RemoveEntry(first, second, &outcome), Ok);
  }
}

class KillTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string archive = dir.File("big.zip");
  std::string source = dir.File("small.zip");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  // Starts the child and kills it after `delayMicroseconds`.
  void RunAndKill(const std::string& request, int delayMicroseconds) {
    std::string command = ChildVariable + std::string("=") + testing::ShellQuote(request) + " " +
                          testing::ShellQuote(self) +
                          " --gtest_filter=RewriteChild.* >/dev/null 2>&1 & child=$!; sleep " +
                          std::to_string(delayMicroseconds / 1e6) +
                          "; kill -9 $child 2>/dev/null; wait $child 2>/dev/null; true";
    testing::RunCommand(command);
  }

  // Temporary files of rewrites of the archive in its folder.
  int LeftTemps() {
    int count = 0;
    for (const auto& name : testing::FilesIn(dir.path().string()))
      count += name.rfind(".big.zip.kolvane-tmp-", 0) == 0;
    return count;
  }

  // Kills rewrites of `old` at random moments; each time the archive must be old or new.
  // An append in place is judged once the recovery step that every rewrite takes first has
  // rolled back what the killed append left; a rewrite by copy must be old or new at once.
  void Check(const std::string& request, const std::string& old, const std::string& updated,
             size_t expectedEntries, size_t updatedEntries, bool inPlace = false,
             int rounds = 12) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 120000);
    int sawOld = 0, sawNew = 0, interrupted = 0, torn = 0;
    const std::string journal = platform::JournalPathOf(archive);
    for (int round = 0; round < rounds; ++round) {
      WriteFileBytes(archive, old);
      RunAndKill(request, delay(random));
      if (inPlace) {
        interrupted += std::filesystem::exists(journal);
        const std::string left = ReadFileBytes(archive);
        torn += left != old && left != updated;  // cut short while the archive was changing
        EXPECT_TRUE(RecoverInterruptedGrow(archive));  // what the next rewrite does first
        EXPECT_FALSE(std::filesystem::exists(journal)) << "round " << round;
      }
      std::string now = ReadFileBytes(archive);
      bool isOld = now == old;
      bool isNew = now == updated;
      ASSERT_TRUE(isOld || isNew) << "round " << round << ": " << now.size() << " bytes";
      EXPECT_EQ(testing::ReadEntries(archive).size(), isOld ? expectedEntries : updatedEntries);
      sawOld += isOld;
      sawNew += isNew;
      // A killed process cannot remove its temporary file; it never stands for the archive,
      // and the next rewrite, once it holds the lock, removes it.
      if (!inPlace) interrupted += LeftTemps() > 0;
    }
    WriteFileBytes(archive, old);
    testing::RunCommand(ChildVariable + std::string("=") + testing::ShellQuote(request) + " " +
                        testing::ShellQuote(self) + " --gtest_filter=RewriteChild.* >/dev/null");
    EXPECT_EQ(ReadFileBytes(archive), updated);
    EXPECT_EQ(LeftTemps(), 0);
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
    RecordProperty("interrupted", interrupted);
    if (inPlace) RecordProperty("torn", torn);
  }
};

std::vector<testing::BuiltEntry> BigEntries() {
  std::vector<testing::BuiltEntry> entries;
  for (int i = 0; i < 6; ++i)
    entries.push_back({"part" + std::to_string(i), testing::RandomBytes(4 << 20, i)});
  return entries;
}

TEST_F(KillTest, MergeLeavesTheOldOrTheNewArchive) {
  std::string old = testing::BuildArchive(BigEntries());
  WriteFileBytes(source, testing::BuildArchive({{"added", "new entry"}}));
  WriteFileBytes(archive, old);
  ASSERT_EQ(MergeArchive(archive, source), Ok);
  std::string updated = ReadFileBytes(archive);
  Check("merge " + archive + " " + source, old, updated, 6, 7);
}

// The append writes one large entry, so that kills land in every step of it: the journal,
// the entry's data, the directory, the flushes and the journal's removal.
TEST_F(KillTest, GrowLeavesTheOldOrTheNewArchiveOnceRecovered) {
  std::vector<testing::BuiltEntry> entries;
  for (int i = 0; i < 300; ++i)
    entries.push_back({"small/" + std::to_string(i), testing::RandomBytes(2000, 100 + i)});
  std::string old = testing::BuildArchive(entries, {"", false, "", "comment"});
  WriteFileBytes(source, testing::BuildArchive({{"added", testing::RandomBytes(24 << 20, 7)}}));
  WriteFileBytes(archive, old);
  ASSERT_EQ(GrowArchive(archive, source), Ok);
  std::string updated = ReadFileBytes(archive);
  Check("grow " + archive + " " + source, old, updated, 300, 301, /*inPlace=*/true,
        /*rounds=*/30);
}

// Several entries brought in by one rewrite, by copy and in place: never some of them.
TEST_F(KillTest, SeveralEntriesInOneRewriteLeaveTheOldOrTheNewArchive) {
  std::vector<testing::BuiltEntry> added;
  for (int i = 0; i < 5; ++i)
    added.push_back({"added/" + std::to_string(i), testing::RandomBytes(3 << 20, 50 + i)});
  WriteFileBytes(source, testing::BuildArchive(added));
  const std::string old = testing::BuildArchive(BigEntries());
  for (const char* operation : {"merge5", "grow5"}) {
    SCOPED_TRACE(operation);
    const bool inPlace = std::string(operation) == "grow5";
    WriteFileBytes(archive, old);
    ASSERT_EQ(inPlace ? GrowEntries(archive, source, 5) : MergeEntries(archive, source, 5), Ok);
    const std::string updated = ReadFileBytes(archive);
    Check(std::string(operation) + " " + archive + " " + source, old, updated, 6, 11, inPlace);
  }
}

TEST_F(KillTest, RemovalLeavesTheOldOrTheNewArchive) {
  std::string old = testing::BuildArchive(BigEntries());
  WriteFileBytes(archive, old);
  RemovalOutcome outcome;
  ASSERT_EQ(RemoveEntry(archive, "part1", &outcome), Ok);
  std::string updated = ReadFileBytes(archive);
  Check("remove " + archive + " part1", old, updated, 6, 5);
}

// Each rewrite by copy, and a new archive over the file, killed at random moments after an
// append in place that was killed at random moments too, with and without a journal planted
// for another file: once the recovery step has run, the file is the old archive, the grown
// one, or the rewrite's result from either, never another; a planted journal is left as it was.
TEST_F(KillTest, ARewriteAfterAKilledGrowLeavesTheOldOrTheNewArchive) {
  std::vector<testing::BuiltEntry> entries;
  for (int i = 0; i < 200; ++i)
    entries.push_back({"small/" + std::to_string(i), testing::RandomBytes(2000, 300 + i)});
  const std::string old = testing::BuildArchive(entries);
  const std::string added = testing::RandomBytes(16 << 20, 9);
  WriteFileBytes(source, testing::BuildArchive({{"added", added}}));
  WriteFileBytes(archive, old);
  ASSERT_EQ(GrowArchive(archive, source), Ok);
  const std::string grown = ReadFileBytes(archive);
  const std::string journal = platform::JournalPathOf(archive);
  const std::string elsewhere = dir.File("elsewhere.zip");

  struct Rewrite {
    const char* label;
    std::string request;
    bool exactBytes;  // false: judged by its entries (encryption headers are random)
  };
  const Rewrite rewrites[] = {
      {"merge", "merge " + archive + " " + source, true},
      {"remove", "remove " + archive + " small/7", true},
      {"encrypt", "encrypt " + archive + " " + source, false},
      {"create", "create " + archive + " created", true},
  };
  std::mt19937 random(777);
  std::uniform_int_distribution<int> growDelay(0, 100000), rewriteDelay(0, 150000);
  for (const Rewrite& rewrite : rewrites) {
    // What the rewrite makes of the old and of the grown archive.
    std::set<std::string> results;
    for (const std::string& start : {old, grown}) {
      WriteFileBytes(archive, start);
      testing::RunCommand(ChildVariable + std::string("=") + testing::ShellQuote(rewrite.request) +
                          " " + testing::ShellQuote(self) + " --gtest_filter=RewriteChild.* >/dev/null");
      results.insert(ReadFileBytes(archive));
    }
    for (bool planted : {false, true}) {
      for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(std::string(rewrite.label) + (planted ? " with a planted journal" : "") +
                     " round " + std::to_string(round));
        std::filesystem::remove(journal);
        WriteFileBytes(archive, old);
        std::string plantedBytes;
        if (planted) {  // a journal written for another file, at this archive's journal name
          WriteFileBytes(elsewhere, old);
          FILE* stream = platform::OpenForUpdate(elsewhere);
          ASSERT_NE(stream, nullptr);
          ASSERT_TRUE(WriteRollbackJournal(journal, stream, 100, grown.size()));
          std::fclose(stream);
          plantedBytes = ReadFileBytes(journal);
        }
        RunAndKill("grow " + archive + " " + source, growDelay(random));
        RunAndKill(rewrite.request, rewriteDelay(random));
        EXPECT_TRUE(RecoverInterruptedGrow(archive));
        const std::string now = ReadFileBytes(archive);
        bool known = now == old || now == grown;
        if (!known && rewrite.exactBytes) known = results.count(now) > 0;
        if (!known && !rewrite.exactBytes) {
          const auto read = testing::ReadEntries(archive, "pw");
          known = read.size() == 1 && read.count("added") > 0 && read.at("added") == added;
        }
        EXPECT_TRUE(known) << now.size() << " bytes";
        if (planted) {
          EXPECT_TRUE(ReadFileBytes(journal) == plantedBytes) << "the planted journal changed";
        } else {
          EXPECT_FALSE(std::filesystem::exists(journal));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kolvane
