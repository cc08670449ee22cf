// The progress bar on a terminal: one bar for the whole command (bytes done of the total,
// rate, time left) for create, add, test and extract, redrawn at most ten times a second,
// and none where standard error is not a terminal or the output is JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// 16 files of 3 MiB that do not compress, in data/, and 2 more in more/: each file's
// Status comes some 1,500 times, so a bar drawn per event or per percent shows.
void MakeInput(const CliSandbox& box) {
  ASSERT_EQ(box.Shell("mkdir -p data more && for i in $(seq 1 16); do "
                      "head -c 3145728 /dev/urandom > data/f$i.bin; done && "
                      "head -c 3145728 /dev/urandom > more/g1.bin && "
                      "head -c 3145728 /dev/urandom > more/g2.bin"),
            0);
}

TEST(CliProgress, OneBarForTheWholeCommandRedrawnAtMostTenTimesASecond) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  CliSandbox box;
  MakeInput(box);
  const struct {
    std::vector<std::string> arguments;
    const char* total;  // as the bar shows it
  } commands[] = {
      {{"create", "x.zip", "data", "-l", "9"}, "of 48.0 MiB"},
      {{"add", "x.zip", "more", "-l", "9"}, "of 6.0 MiB"},
      {{"test", "x.zip"}, "of 54.0 MiB"},
      {{"extract", "x.zip", "-d", "out"}, "of 54.0 MiB"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.arguments[0]);
    TerminalRun run = RunOnTerminal(box, command.arguments, {});
    ASSERT_EQ(run.status, 0) << run.seen;
    // Each drawing starts at the line's start with the bar; clearing it is "\r\x1b[K".
    const size_t draws = Occurrences(run.seen, "\r[");
    EXPECT_GE(draws, 1u) << run.seen;
    EXPECT_LE(static_cast<double>(draws), 10.0 * run.elapsed + 2.0)
        << draws << " drawings in " << run.elapsed << " s";
    EXPECT_NE(run.seen.find(command.total), std::string::npos) << run.seen;
    // A drawing either has no rate yet (the first half second) or has the rate and time left.
    for (size_t at = run.seen.find("\r["); at != std::string::npos;
         at = run.seen.find("\r[", at + 1)) {
      const std::string drawing = run.seen.substr(at, run.seen.find("\x1b[K", at) - at);
      EXPECT_NE(drawing.find("% "), std::string::npos) << drawing;
      if (drawing.find("/s ") != std::string::npos) {
        EXPECT_NE(drawing.find(" left"), std::string::npos) << drawing;
      }
    }
  }
  EXPECT_EQ(box.Shell("cmp data/f7.bin out/data/f7.bin && cmp more/g2.bin out/more/g2.bin"), 0);
}

// A bar is drawing for a person: none into a file or pipe, none beside JSON.
TEST(CliProgress, NoBarWhereStandardErrorIsNoTerminalOrTheOutputIsJson) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  CliSandbox box;
  MakeInput(box);
  ASSERT_EQ(box.Run({"create", "x.zip", "data", "-q"}).status, 0);
  TerminalOptions errorToFile;
  errorToFile.errorFile = "err.txt";
  for (const char* command : {"test", "extract"}) {
    SCOPED_TRACE(command);
    box.Shell("rm -rf out err.txt");
    std::vector<std::string> arguments = {command, "x.zip", "-d", "out"};
    if (std::string(command) == "test") arguments.resize(2);
    TerminalRun piped = RunOnTerminal(box, arguments, {}, errorToFile);
    ASSERT_EQ(piped.status, 0) << piped.seen;
    EXPECT_EQ(box.ReadFile("err.txt").find('%'), std::string::npos) << box.ReadFile("err.txt");
    box.Shell("rm -rf out");
    arguments.push_back("--json");
    TerminalRun json = RunOnTerminal(box, arguments, {});
    ASSERT_EQ(json.status, 0) << json.seen;
    EXPECT_EQ(json.seen.find("\r["), std::string::npos) << json.seen;
    EXPECT_NE(json.seen.find("\"entries\""), std::string::npos) << json.seen;
  }
}

}  // namespace
}  // namespace kolvane::cli_test
