// Ctrl-C during a long command stops it through Cancel, leaves no damaged archive and fails
// the command.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

// Starts kolvane with `arguments` in the background, waits until its progress bar appears,
// sends SIGINT and gives the exit status (or 99 when no progress was seen in time).
int InterruptWhenProgressShows(const CliSandbox& box, const std::string& arguments) {
  std::string script =
      "rm -f progress.err; " + ShellQuote(ProgramPath()) + " " + arguments +
      " --progress 2>progress.err & pid=$!; "
      "for i in $(seq 1 400); do grep -q '%' progress.err 2>/dev/null && break; sleep 0.01; done; "
      "grep -q '%' progress.err || { wait $pid; exit 99; }; "
      "kill -INT $pid; wait $pid";
  return box.Shell(script);
}

TEST(CliInterrupt, CreateStoppedLeavesNoArchiveAndExtractLeavesNoPartialFile) {
  CliSandbox box;
  // Incompressible data at the highest level keeps the command busy long enough.
  ASSERT_EQ(box.Shell("head -c 96000000 /dev/urandom > big.bin"), 0);

  int status = InterruptWhenProgressShows(box, "create big.zip big.bin -l 9");
  ASSERT_NE(status, 99) << "the command ended before its progress was seen";
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(box.Exists("big.zip"));
  EXPECT_NE(box.ReadFile("progress.err").find("Interrupted"), std::string::npos);

  ASSERT_EQ(box.Run({"create", "big.zip", "big.bin", "-l", "0", "-q"}).status, 0);
  status = InterruptWhenProgressShows(box, "extract big.zip -d out");
  ASSERT_NE(status, 99);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(box.Exists("out/big.bin"));

  // Data cut short on standard output is a failure too, not a success.
  status = InterruptWhenProgressShows(box, "cat big.zip big.bin >cat.out");
  ASSERT_NE(status, 99);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(box.Run({"test", "big.zip", "-q"}).status, 0);
}

}  // namespace
}  // namespace kolvane::cli_test
