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

// The copy that `list -` makes of standard input is nowhere another user could see it or
// put a file beside it (no name at all, or inside a folder of the user's alone), and a stop
// signal while the input is still coming ends the command at once, leaving nothing behind.
TEST(CliInterrupt, TheCopyOfStandardInputIsPrivateAndAStopSignalLeavesNothing) {
  CliSandbox box;
  box.WriteFile("a.txt", "alpha\n");
  ASSERT_EQ(box.Run({"create", "a.zip", "a.txt", "-q"}).status, 0);
  ASSERT_EQ(box.Shell("mkdir tmp && mkfifo input"), 0);
  const struct {
    const char* signal;
    int status;  // the shell's status for a process that the signal ended
  } cases[] = {{"HUP", 128 + 1}, {"TERM", 128 + 15}, {"INT", 128 + 2}};
  for (const auto& one : cases) {
    SCOPED_TRACE(one.signal);
    // Half the archive is written and the writer stays open, so the command waits for more.
    const std::string script =
        "export TMPDIR=\"$PWD/tmp\"; " + ShellQuote(ProgramPath()) +
        " list - <input >/dev/null 2>&1 & pid=$!; exec 3>input; head -c 100 a.zip >&3; "
        "sleep 0.5; find tmp -mindepth 1 \\( ! -type d -o ! -perm 700 \\) > seen; "
        "kill -" + std::string(one.signal) + " $pid; sleep 0.5; exec 3>&-; wait $pid";
    EXPECT_EQ(box.Shell(script), one.status);
    EXPECT_EQ(box.ReadFile("seen"), "") << "a copy another user could see or prepare";
    EXPECT_NE(box.Shell("find tmp -mindepth 1 | grep -q ."), 0) << "something was left";
  }
  // A whole archive is read and the copy goes with the command.
  const std::string listed = "export TMPDIR=\"$PWD/tmp\"; " + ShellQuote(ProgramPath()) +
                             " list - -q < a.zip > out";
  EXPECT_EQ(box.Shell(listed), 0);
  EXPECT_NE(box.ReadFile("out").find("a.txt"), std::string::npos);
  EXPECT_NE(box.Shell("find tmp -mindepth 1 | grep -q ."), 0);
}

// The encrypted archive that `create -` makes before copying it out lives in a folder of
// the user's own, which a hangup removes with it.
TEST(CliInterrupt, AHangupDuringCreateToStandardOutputLeavesNoScratchFile) {
  CliSandbox box;
  ASSERT_EQ(box.Shell("mkdir tmp && head -c 96000000 /dev/urandom > big.bin && echo pw > pw"),
            0);
  int status = 0;
  for (int attempt = 0; attempt < 3 && status == 0; ++attempt) {
    const std::string script =
        "export TMPDIR=\"$PWD/tmp\"; rm -f progress.err; " + ShellQuote(ProgramPath()) +
        " create - big.bin -l 9 --password-file pw --progress >/dev/null 2>progress.err & "
        "pid=$!; for i in $(seq 1 3000); do grep -q '%' progress.err 2>/dev/null && break; "
        "sleep 0.01; done; grep -q '%' progress.err || { wait $pid; exit 99; }; "
        "find tmp -mindepth 1 -maxdepth 1 \\( ! -type d -o ! -perm 700 \\) > seen; "
        "kill -HUP $pid; wait $pid";
    status = box.Shell(script);
  }
  ASSERT_NE(status, kNoProgressSeen) << box.ReadFile("progress.err");
  EXPECT_EQ(status, 1) << box.ReadFile("progress.err");
  EXPECT_EQ(box.ReadFile("seen"), "");
  EXPECT_NE(box.Shell("find tmp -mindepth 1 | grep -q ."), 0) << "something was left";
}

}  // namespace
}  // namespace kolvane::cli_test
