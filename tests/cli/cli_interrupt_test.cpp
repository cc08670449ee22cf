// Ctrl-C during a long command stops it through Cancel and leaves no damaged archive.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

constexpr int kNoProgressSeen = 99;

// Starts kolvane with `arguments` in the background, waits until its progress bar appears,
// sends SIGINT and gives the exit status (kNoProgressSeen when no progress was seen).
int InterruptWhenProgressShows(const CliSandbox& box, const std::string& arguments) {
  std::string script =
      "rm -f progress.err; " + ShellQuote(ProgramPath()) + " " + arguments +
      " --progress 2>progress.err & pid=$!; "
      "for i in $(seq 1 3000); do grep -q '%' progress.err 2>/dev/null && break; sleep 0.01; done; "
      "grep -q '%' progress.err || { wait $pid; exit 99; }; "
      "kill -INT $pid; wait $pid";
  return box.Shell(script);
}

// Interrupts the command; a run that finished before the signal arrived (status 0, which a
// loaded machine can cause) is repeated, up to three times.
int InterruptMidWay(const CliSandbox& box, const std::string& arguments) {
  int status = 0;
  for (int attempt = 0; attempt < 3 && status == 0; ++attempt) {
    box.Shell("rm -rf out");
    status = InterruptWhenProgressShows(box, arguments);
  }
  return status;
}

TEST(CliInterrupt, CreateStoppedLeavesNoArchiveAndExtractLeavesNoPartialFile) {
  CliSandbox box;
  // Incompressible data at the highest level keeps the command busy long enough.
  ASSERT_EQ(box.Shell("head -c 96000000 /dev/urandom > big.bin"), 0);

  int status = InterruptMidWay(box, "create big.zip big.bin -l 9");
  ASSERT_NE(status, kNoProgressSeen) << box.ReadFile("progress.err");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(box.Exists("big.zip"));
  EXPECT_NE(box.ReadFile("progress.err").find("Interrupted"), std::string::npos);

  ASSERT_EQ(box.Run({"create", "big.zip", "big.bin", "-l", "0", "-q"}).status, 0);
  status = InterruptMidWay(box, "extract big.zip -d out");
  ASSERT_NE(status, kNoProgressSeen) << box.ReadFile("progress.err");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(box.Exists("out/big.bin"));
  EXPECT_EQ(box.Run({"test", "big.zip", "-q"}).status, 0);
}

TEST(CliInterrupt, CreateStoppedOverAnArchiveLeavesTheOldOne) {
  CliSandbox box;
  ASSERT_EQ(box.Shell("head -c 96000000 /dev/urandom > big.bin && echo old > a.txt"), 0);
  ASSERT_EQ(box.Run({"create", "big.zip", "a.txt", "-q"}).status, 0);
  const std::string old = box.ReadFile("big.zip");
  int status = InterruptMidWay(box, "create big.zip big.bin -l 9");
  ASSERT_NE(status, kNoProgressSeen) << box.ReadFile("progress.err");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(box.ReadFile("big.zip"), old);
  EXPECT_NE(box.ReadFile("progress.err").find("big.zip was left as it was"), std::string::npos);
  EXPECT_NE(box.Shell("ls -A | grep -q kolvane"), 0);
}

}  // namespace
}  // namespace kolvane::cli_test
