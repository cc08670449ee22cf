// A child process rewriting a large archive is killed (SIGKILL) at random moments: the
// archive must then be either the old or the new one, complete and readable.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "archive/write/grow_archive.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "archive/write/rollback_journal.h"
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
// "merge <target> <source>", "grow <target> <source>" or "remove <archive> <name>".
TEST(RewriteChild, RunsTheRequestedRewrite) {
  const char* request = std::getenv(ChildVariable);
  if (request == nullptr) GTEST_SKIP() << "only run as the child of KillTest";
  std::istringstream words(request);
  std::string operation, first, second;
  words >> operation >> first >> second;
  if (operation == "merge") {
    EXPECT_EQ(MergeArchive(first, second), 0);
  } else if (operation == "grow") {
    EXPECT_EQ(GrowArchive(first, second), 0);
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
  ASSERT_EQ(MergeArchive(archive, source), 0);
  std::string updated = ReadFileBytes(archive);
  Check("merge " + archive + " " + source, old, updated, 6, 7);
}

// The append writes one large entry, so that kills land in every step of it: the journal,
// the entry's data, the directory, the flushes and the journal's removal.
TEST_F(KillTest, GrowLeavesTheOldOrTheNewArchiveOnceOpened) {
  std::vector<testing::BuiltEntry> entries;
  for (int i = 0; i < 300; ++i)
    entries.push_back({"small/" + std::to_string(i), testing::RandomBytes(2000, 100 + i)});
  std::string old = testing::BuildArchive(entries, {"", false, "", "comment"});
  WriteFileBytes(source, testing::BuildArchive({{"added", testing::RandomBytes(24 << 20, 7)}}));
  WriteFileBytes(archive, old);
  ASSERT_EQ(GrowArchive(archive, source), 0);
  std::string updated = ReadFileBytes(archive);
  Check("grow " + archive + " " + source, old, updated, 300, 301, /*inPlace=*/true,
        /*rounds=*/30);
}

TEST_F(KillTest, RemovalLeavesTheOldOrTheNewArchive) {
  std::string old = testing::BuildArchive(BigEntries());
  WriteFileBytes(archive, old);
  RemovalOutcome outcome;
  ASSERT_EQ(RemoveEntry(archive, "part1", &outcome), Ok);
  std::string updated = ReadFileBytes(archive);
  Check("remove " + archive + " part1", old, updated, 6, 5);
}

}  // namespace
}  // namespace kolvane
