// A write that fails because the file system is full: the command fails, says why in the
// system's words, and leaves the archive it rewrote as it was. The full file system is a
// small tmpfs mounted in the sandbox (root only; skipped visibly where it cannot be).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/test_files.h"

namespace kolvane::cli_test {
namespace {

constexpr const char* NoSpace = "No space left on device";

class CliFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("full/.keep", "");
    // 256 KiB: room for an archive of one 100,000-byte file and the temporary archive of a
    // new entry as large, not for a copy of the archive beside them.
    if (box.Shell("mount -t tmpfs -o size=256k kolvane-test full 2>/dev/null") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    mounted = true;
    box.WriteFile("big.bin", kolvane::testing::RandomBytes(2000000, 1));
    box.WriteFile("small.bin", kolvane::testing::RandomBytes(100000, 2));
    box.WriteFile("other.bin", kolvane::testing::RandomBytes(100000, 3));
  }
  void TearDown() override {
    if (mounted) box.Shell("umount -l full");
  }
  CliSandbox box;
  bool mounted = false;
};

TEST_F(CliFullDiskTest, AFailedWriteSaysTheSystemsCauseAndLeavesTheArchive) {
  using Command = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Command> first;  // run while there is room
    Command command;
    const char* unchanged;  // an archive that must be as it was ("" for none)
  } cases[] = {
      {"create", {}, {"create", "full/a.zip", "big.bin"}, ""},
      {"add by a copy",
       {{"create", "-q", "-0", "full/s.zip", "small.bin"}},
       {"add", "full/s.zip", "other.bin"},
       "full/s.zip"},
      {"add in place",
       {{"create", "-q", "-0", "full/s.zip", "small.bin"}},
       {"add", "-g", "full/s.zip", "other.bin"},
       "full/s.zip"},
      // 220 KiB of archives: taking one 60,000-byte entry out needs a copy of the other.
      {"remove",
       {{"create", "-q", "-0", "full/s.zip", "small.bin"},
        {"create", "-q", "-0", "full/two.zip", "p1.bin", "p2.bin"}},
       {"remove", "full/two.zip", "p1.bin"},
       "full/two.zip"},
      {"extract", {}, {"extract", "big.zip", "-d", "full/out"}, ""},
      {"extract on one thread", {}, {"extract", "-T", "1", "big.zip", "-d", "full/out"}, ""},
  };
  box.WriteFile("p1.bin", kolvane::testing::RandomBytes(60000, 4));
  box.WriteFile("p2.bin", kolvane::testing::RandomBytes(60000, 5));
  ASSERT_EQ(box.Run({"create", "-q", "-0", "big.zip", "big.bin"}).status, 0);
  for (const Case& c : cases) {
    ASSERT_EQ(box.Shell("rm -rf full/*"), 0) << c.what;
    for (const Command& first : c.first) ASSERT_EQ(box.Run(first).status, 0) << c.what;
    const std::string before = *c.unchanged ? box.ReadFile(c.unchanged) : "";
    const RunResult run = box.Run(c.command);
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.err.find(NoSpace), std::string::npos) << c.what << ": " << run.err;
    if (*c.unchanged) {
      EXPECT_EQ(box.ReadFile(c.unchanged), before) << c.what;
    }
  }
}

}  // namespace
}  // namespace kolvane::cli_test
