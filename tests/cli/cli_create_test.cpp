// `create` over an existing archive writes the new one beside it and renames it into place
// only when it is finished: a full disk leaves the old archive, and so does any failure, and
// so does a run that adds nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

class CliCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("a.txt", "the old archive's entry\n");
    ASSERT_EQ(box.Run({"create", "old.zip", "a.txt", "-q"}).status, 0);
    ASSERT_EQ(box.Shell("chmod 0640 old.zip && head -c 2000000 /dev/urandom > big.bin"), 0);
    old = box.ReadFile("old.zip");
  }
  bool LeftOver() { return box.Shell("ls -A | grep -q kolvane") == 0; }
  CliSandbox box;
  std::string old;
};

TEST_F(CliCreateTest, AFullDiskLeavesTheOldArchive) {
  // A file size limit makes every write past a few hundred KiB fail, as a full disk would.
  int status = box.Shell("trap '' XFSZ; ulimit -f 400; " + ShellQuote(ProgramPath()) +
                         " create old.zip big.bin -l 0 -q 2>err");
  EXPECT_EQ(status, 1) << box.ReadFile("err");
  EXPECT_EQ(box.ReadFile("old.zip"), old);
  EXPECT_FALSE(LeftOver());
}

TEST_F(CliCreateTest, AFinishedArchiveReplacesTheOldOneAndKeepsItsMode) {
  ASSERT_EQ(box.Run({"create", "old.zip", "big.bin", "-q"}).status, 0);
  RunResult listed = box.Run({"list", "old.zip"});
  EXPECT_NE(listed.out.find("big.bin"), std::string::npos);
  EXPECT_EQ(listed.out.find("a.txt"), std::string::npos);
  struct stat info;
  ASSERT_EQ(stat(box.Path("old.zip").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // A new archive gets an ordinary file's mode.
  ASSERT_EQ(box.Shell("umask 022 && " + ShellQuote(ProgramPath()) + " create new.zip a.txt -q"), 0);
  ASSERT_EQ(stat(box.Path("new.zip").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_FALSE(LeftOver());
}

// Nothing could be added: the old archive stays as it was and no new file is made, with exit
// status 1 and the cause.
TEST_F(CliCreateTest, NothingToAddLeavesTheOldArchiveAndMakesNoFile) {
  box.WriteFile("empty/.keep-me-out", "");
  const struct {
    const char* label;
    std::vector<std::string> operands;
  } cases[] = {
      {"a missing file", {"nosuchfile"}},
      {"two missing files", {"nosuchfile", "another"}},
      {"everything left out", {"a.txt", "-x", "*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* archive : {"old.zip", "new.zip"}) {
      std::vector<std::string> arguments = {"create", archive};
      arguments.insert(arguments.end(), c.operands.begin(), c.operands.end());
      RunResult run = box.Run(arguments);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("Nothing to do"), std::string::npos) << run.err;
      EXPECT_EQ(box.ReadFile("old.zip"), old);
      EXPECT_FALSE(box.Exists("new.zip"));
      EXPECT_FALSE(LeftOver());
    }
  }
  // One file that goes in is enough, and the missing one is still reported.
  RunResult some = box.Run({"create", "old.zip", "nosuchfile", "big.bin", "-q"});
  EXPECT_EQ(some.status, 1);
  EXPECT_NE(some.err.find("nosuchfile: no such file"), std::string::npos) << some.err;
  EXPECT_NE(box.Run({"list", "old.zip"}).out.find("big.bin"), std::string::npos);
}

}  // namespace
}  // namespace kolvane::cli_test
