// kolvane add lists each folder of a PATH once, whether it shows a progress bar (whose total
// needs the sizes before anything is added) and deflates ahead on several threads or not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/folder_open_counter.h"

namespace kolvane::cli_test {
namespace {

using testing::FolderOpenCounter;

class CliAddWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("tree/a.txt", std::string(10000, 'a'));
    box.WriteFile("tree/sub/c.txt", std::string(40000, 'c'));
    box.WriteFile("tree/sub/deeper/d.txt", std::string(50000, 'd'));
    box.WriteFile("other/e.txt", "e");
    ASSERT_EQ(box.Shell("mkdir tree/empty"), 0);
  }
  std::vector<std::filesystem::path> Folders() const {
    std::vector<std::filesystem::path> folders;
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deeper", "tree/empty", "other"})
      folders.push_back(box.Path(folder));
    return folders;
  }
  CliSandbox box;
};

const std::map<std::string, int> EachOnce = {
    {"tree", 1}, {"sub", 1}, {"deeper", 1}, {"empty", 1}, {"other", 1}};

TEST_F(CliAddWalk, EachFolderIsListedOnceWithoutABar) {
  FolderOpenCounter counter(Folders());
  if (!counter.Watching(Folders().size())) GTEST_SKIP() << "inotify is not available";
  RunResult first;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const std::string archive = std::string("t") + threads + ".zip";
    counter.Take();
    const RunResult run = box.Run({"create", archive, "tree", "other", "-T", threads});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(counter.Take(), EachOnce);
    // What is added, and in which order, is the walk's, on any number of threads.
    EXPECT_NE(run.err.find("tree/empty/"), std::string::npos) << run.err;
    if (first.status < 0) {
      first = run;
    } else {
      EXPECT_EQ(run.out, first.out);
      EXPECT_EQ(run.err, first.err);
    }
    const RunResult list = box.Run({"list", archive});
    for (const char* name : {"tree/a.txt", "tree/sub/deeper/d.txt", "tree/empty/", "other/e.txt"})
      EXPECT_NE(list.out.find(name), std::string::npos) << name << "\n" << list.out;
  }
}

TEST_F(CliAddWalk, EachFolderIsListedOnceWithABar) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  FolderOpenCounter counter(Folders());
  if (!counter.Watching(Folders().size())) GTEST_SKIP() << "inotify is not available";
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    counter.Take();
    const TerminalRun run = RunOnTerminal(
        box, {"create", std::string("b") + threads + ".zip", "tree", "other", "-T", threads},
        {});
    ASSERT_EQ(run.status, 0) << run.seen;
    EXPECT_EQ(counter.Take(), EachOnce);
    // The bar's total is the files' sizes, known before the first is added.
    EXPECT_NE(run.seen.find("of 97.7 KiB"), std::string::npos) << run.seen;
  }
}

}  // namespace
}  // namespace kolvane::cli_test
