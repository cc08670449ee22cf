// A child process rewriting a large archive is killed (SIGKILL) at random moments: the
// archive must then be either the old or the new one, complete and readable.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* ChildVariable = "KOLVANE_REWRITE_CHILD";

// The child's side: run by the parent as this same test program with the variable set to
// "merge <target> <source>" or "remove <archive> <name>".
TEST(RewriteChild, RunsTheRequestedRewrite) {
  const char* request = std::getenv(ChildVariable);
  if (request == nullptr) GTEST_SKIP() << "only run as the child of KillTest";
  std::istringstream words(request);
  std::string operation, first, second;
  words >> operation >> first >> second;
  if (operation == "merge") {
    EXPECT_EQ(MergeArchive(first, second), 0);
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
  void Check(const std::string& request, const std::string& old, const std::string& updated,
             size_t expectedEntries, size_t updatedEntries) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 120000);
    int sawOld = 0, sawNew = 0, interrupted = 0;
    for (int round = 0; round < 12; ++round) {
      WriteFileBytes(archive, old);
      RunAndKill(request, delay(random));
      std::string now = ReadFileBytes(archive);
      bool isOld = now == old;
      bool isNew = now == updated;
      ASSERT_TRUE(isOld || isNew) << "round " << round << ": " << now.size() << " bytes";
      EXPECT_EQ(testing::ReadEntries(archive).size(), isOld ? expectedEntries : updatedEntries);
      sawOld += isOld;
      sawNew += isNew;
      // A killed process cannot remove its temporary file; it never stands for the archive,
      // and the next rewrite, once it holds the lock, removes it.
      interrupted += LeftTemps() > 0;
    }
    WriteFileBytes(archive, old);
    testing::RunCommand(ChildVariable + std::string("=") + testing::ShellQuote(request) + " " +
                        testing::ShellQuote(self) + " --gtest_filter=RewriteChild.* >/dev/null");
    EXPECT_EQ(ReadFileBytes(archive), updated);
    EXPECT_EQ(LeftTemps(), 0);
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
    RecordProperty("interrupted", interrupted);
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
