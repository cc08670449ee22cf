// The reading commands ask on the terminal for the password of an encrypted entry: once when
// none was given, again for each entry the password given does not open, and never without a
// terminal on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

// a.txt and b.txt encrypted with "alpha", c.txt with "gamma". AES, whose password check
// lets a wrong password through once in 65,536 archives: the archive is made again until
// "wrong" opens none of its entries, so that the dialogues below are certain.
void MakeTwoPasswordArchive(const CliSandbox& box) {
  box.WriteFile("a.txt", "content of a\n");
  box.WriteFile("b.txt", "content of b\n");
  box.WriteFile("c.txt", "content of c\n");
  box.WriteFile("alpha", "alpha\n");
  box.WriteFile("gamma", "gamma\n");
  box.WriteFile("wrong", "wrong\n");
  for (int attempt = 0; attempt < 5; ++attempt) {
    box.Shell("rm -f x.zip");
    ASSERT_EQ(box.Run({"create", "x.zip", "a.txt", "b.txt", "--encryption", "aes256",
                       "--password-file", "alpha", "-q"})
                  .status,
              0);
    ASSERT_EQ(box.Run({"add", "x.zip", "c.txt", "--encryption", "aes256", "--password-file",
                       "gamma", "-q"})
                  .status,
              0);
    RunResult wrong = box.Run({"test", "x.zip", "--password-file", "wrong", "--json"});
    size_t refusals = 0;
    for (size_t at = wrong.out.find("Wrong password"); at != std::string::npos;
         at = wrong.out.find("Wrong password", at + 1))
      ++refusals;
    if (refusals == 3) return;
  }
  FAIL() << "no archive that refuses the password \"wrong\" for every entry";
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

struct Dialogue {
  const char* what;
  std::vector<TerminalStep> steps;
  int status;
  int prompts;  // how many times a password is asked for in all
};

// Every reading command holds each dialogue; a wrong answer is asked again for the same
// entry, the password that opened a.txt opens b.txt without a question, an empty answer
// gives up on the entry only.
TEST(CliPasswordPrompt, AsksOnceAndAgainForEachEntryThePasswordDoesNotOpen) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  CliSandbox box;
  MakeTwoPasswordArchive(box);
  const std::vector<Dialogue> dialogues = {
      {"right at once",
       {{"Password for a.txt: ", "alpha\n"}, {"Wrong password; password for c.txt: ", "gamma\n"}},
       0,
       2},
      {"a typo first",
       {{"Password for a.txt: ", "wrong\n"},
        {"Wrong password; password for a.txt: ", "alpha\n"},
        {"Wrong password; password for c.txt: ", "gamma\n"}},
       0,
       3},
      {"c.txt given up",
       {{"Password for a.txt: ", "alpha\n"}, {"Wrong password; password for c.txt: ", "\n"}},
       1,
       2},
  };
  for (const char* command : {"test", "extract", "cat"}) {
    for (const Dialogue& dialogue : dialogues) {
      SCOPED_TRACE(std::string(command) + ", " + dialogue.what);
      box.Shell("rm -rf out");
      std::vector<std::string> arguments = {command, "x.zip"};
      if (std::string(command) == "extract") arguments.insert(arguments.end(), {"-d", "out"});
      if (std::string(command) == "cat") arguments.push_back("*");
      TerminalRun run = RunOnTerminal(box, arguments, dialogue.steps);
      ASSERT_EQ(run.missing, -1) << run.seen;
      EXPECT_EQ(run.status, dialogue.status) << run.seen;
      EXPECT_EQ(Occurrences(run.seen, "assword for "), static_cast<size_t>(dialogue.prompts))
          << run.seen;
      EXPECT_EQ(run.seen.find("alpha"), std::string::npos) << "the password was echoed";
      const bool cGiven = dialogue.status == 0;
      if (std::string(command) == "extract") {
        EXPECT_EQ(box.ReadFile("out/a.txt"), "content of a\n");
        EXPECT_EQ(box.ReadFile("out/b.txt"), "content of b\n");
        EXPECT_EQ(box.Exists("out/c.txt"), cGiven);
        if (cGiven) {
          EXPECT_EQ(box.ReadFile("out/c.txt"), "content of c\n");
        }
      } else if (std::string(command) == "cat") {
        EXPECT_NE(run.seen.find("content of a"), std::string::npos) << run.seen;
        EXPECT_NE(run.seen.find("content of b"), std::string::npos) << run.seen;
        EXPECT_EQ(run.seen.find("content of c") != std::string::npos, cGiven) << run.seen;
      } else {
        EXPECT_EQ(Occurrences(run.seen, "OK  "), cGiven ? 3u : 2u) << run.seen;
      }
      if (!cGiven) {
        EXPECT_NE(run.seen.find("Wrong password! (32001)"), std::string::npos) << run.seen;
      }
    }
  }
}

// With standard input not a terminal (a script's), nothing is asked even though the process
// has a terminal to ask on: every entry fails with the missing password, as before.
TEST(CliPasswordPrompt, AsksNothingWithoutATerminalOnStandardInput) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  CliSandbox box;
  MakeTwoPasswordArchive(box);
  TerminalOptions noInput;
  noInput.inputIsTerminal = false;
  noInput.timeoutSeconds = 30;
  for (const char* command : {"test", "cat"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments = {command, "x.zip"};
    if (std::string(command) == "cat") arguments.push_back("*");
    TerminalRun run = RunOnTerminal(box, arguments, {}, noInput);
    EXPECT_EQ(run.status, 1) << run.seen;
    EXPECT_EQ(run.seen.find("assword for"), std::string::npos) << run.seen;
    EXPECT_EQ(Occurrences(run.seen, "No password! (32002)"), 3u) << run.seen;
  }
}

}  // namespace
}  // namespace kolvane::cli_test
