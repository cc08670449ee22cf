// `create`, `add` and `remove` over an existing archive, killed (SIGKILL) at random moments:
// the archive is then the old one byte for byte or a complete new one, no file left in the
// archive's folder or the temporary folder holds the plain data of an encrypted entry, and
// the next rewrite removes what the killed ones left.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

constexpr const char* Marker = "KILL-TEST-SECRET";

struct Operation {
  const char* what;
  std::string arguments;              // after the program name
  std::vector<std::string> expected;  // entry names of the new archive
  std::vector<std::string> absent;    // names the new archive does not have
  int longestDelayMs;                 // about as long as the whole operation takes
};

class CliKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string secret;
    for (int i = 0; secret.size() < 3000000; ++i) secret += std::string(Marker) + " " + std::to_string(i) + "\n";
    box.WriteFile("in/secret.txt", secret);  // outside the folders searched for it
    box.WriteFile("pw", "pw\n");
    ASSERT_EQ(box.Shell("mkdir -p arch tmp && for i in 1 2 3; do head -c 3000000 /dev/urandom > in/part$i; done"), 0);
    ASSERT_EQ(box.Run({"create", "base.zip", "-C", "in", "part1", "part2", "part3", "-l", "0", "-q"}).status, 0);
    base = box.ReadFile("base.zip");
  }

  // Whether arch/a.zip reads back whole with the names of `operation`.
  bool IsCompleteNewArchive(const Operation& operation) {
    if (box.Shell(ShellQuote(ProgramPath()) + " test arch/a.zip --password-file pw -q >/dev/null 2>&1") != 0)
      return false;
    std::string listing = box.Run({"list", "arch/a.zip"}).out;
    for (const std::string& name : operation.expected)
      if (listing.find(name) == std::string::npos) return false;
    for (const std::string& name : operation.absent)
      if (listing.find(name) != std::string::npos) return false;
    return true;
  }

  CliSandbox box;
  std::string base;
};

TEST_F(CliKillTest, AKilledRewriteLeavesTheOldOrTheNewArchiveAndNoPlainSecret) {
  const Operation operations[] = {
      {"create", "create arch/a.zip -C in secret.txt part1 -l 0 --password-file pw -q",
       {"secret.txt", "part1"}, {"part2"}, 250},
      {"add", "add arch/a.zip -C in secret.txt -l 0 --password-file pw -q",
       {"part1", "part2", "part3", "secret.txt"}, {}, 200},
      {"remove", "remove arch/a.zip part2 -q", {"part1", "part3"}, {"part2"}, 60},
      // Every entry goes: the new archive is an empty one.
      {"remove all", "remove arch/a.zip part1 part2 part3 -q", {}, {"part1", "part2", "part3"}, 60},
  };
  std::mt19937 random(2024);
  for (const Operation& operation : operations) {
    std::uniform_int_distribution<int> delayMs(0, operation.longestDelayMs);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(operation.what) + " round " + std::to_string(round));
      ASSERT_EQ(box.Shell("cp base.zip arch/a.zip"), 0);
      box.Shell("TMPDIR=$PWD/tmp " + ShellQuote(ProgramPath()) + " " + operation.arguments +
                " >/dev/null 2>&1 & pid=$!; sleep " + std::to_string(delayMs(random) / 1000.0) +
                "; kill -9 $pid 2>/dev/null; wait $pid");
      bool isOld = box.ReadFile("arch/a.zip") == base;
      bool isNew = !isOld && IsCompleteNewArchive(operation);
      EXPECT_TRUE(isOld || isNew) << box.ReadFile("arch/a.zip").size() << " bytes";
      EXPECT_NE(box.Shell(std::string("grep -rlq ") + Marker + " arch tmp"), 0)
          << "plain secret left on disk";
      sawOld += isOld;
      sawNew += isNew;
    }
    RecordProperty(std::string(operation.what) + "_old", sawOld);
    RecordProperty(std::string(operation.what) + "_new", sawNew);
  }
  // The next rewrite that runs to its end removes what the killed ones left beside the archive.
  ASSERT_EQ(box.Shell("cp base.zip arch/a.zip"), 0);  // the last operation may have emptied it
  ASSERT_EQ(box.Run({"remove", "arch/a.zip", "part1", "-q"}).status, 0);
  EXPECT_NE(box.Shell("ls -A arch | grep kolvane >left.txt"), 0) << box.ReadFile("left.txt");
}

// `add -g` grows the archive in place: killed at random moments, the archive is the old one
// or the complete new one once the next rewrite has run (`remove` of an entry that is not
// there, which changes nothing but first rolls back what a killed append left), and no
// journal remains after it. A `list` in between changes nothing.
TEST_F(CliKillTest, AKilledGrowLeavesTheOldOrTheNewArchiveOnceTheNextRewriteRan) {
  const Operation grow{"grow", "add -g arch/a.zip -C in secret.txt -l 0 --password-file pw -q",
                       {"part1", "part2", "part3", "secret.txt"}, {}, 150};
  std::mt19937 random(2025);
  std::uniform_int_distribution<int> delayMs(0, grow.longestDelayMs);
  int sawOld = 0, sawNew = 0, journals = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(box.Shell("cp base.zip arch/a.zip"), 0);
    box.Shell("TMPDIR=$PWD/tmp " + ShellQuote(ProgramPath()) + " " + grow.arguments +
              " >/dev/null 2>&1 & pid=$!; sleep " + std::to_string(delayMs(random) / 1000.0) +
              "; kill -9 $pid 2>/dev/null; wait $pid");
    journals += box.Shell("test -e arch/.a.zip.kolvane-journal") == 0;
    const std::string left = box.ReadFile("arch/a.zip");
    box.Run({"list", "arch/a.zip"});
    EXPECT_TRUE(box.ReadFile("arch/a.zip") == left) << "list changed the archive";
    box.Run({"remove", "arch/a.zip", "no-such-entry"});
    EXPECT_NE(box.Shell("test -e arch/.a.zip.kolvane-journal"), 0);
    bool isOld = box.ReadFile("arch/a.zip") == base;
    bool isNew = !isOld && IsCompleteNewArchive(grow);
    EXPECT_TRUE(isOld || isNew) << box.ReadFile("arch/a.zip").size() << " bytes";
    EXPECT_NE(box.Shell(std::string("grep -rlq ") + Marker + " arch tmp"), 0)
        << "plain secret left on disk";
    sawOld += isOld;
    sawNew += isNew;
  }
  RecordProperty("grow_old", sawOld);
  RecordProperty("grow_new", sawNew);
  RecordProperty("grow_journals", journals);
}

// The commands that replace an archive, each killed at random moments after an `add -g` that
// was killed too, with and without junk planted at the journal's name by another user's
// means (writable by all, so never trusted): once the next rewrite has run, the archive is
// the old one, the grown one, or the command's complete result; the planted file stays.
TEST_F(CliKillTest, ARewriteAfterAKilledGrowLeavesTheOldOrTheNewArchive) {
  // In the clear, so that the grown archive is the same bytes each time.
  const std::string grow = "add -g arch/a.zip -C in secret.txt -l 0 -q";
  ASSERT_EQ(box.Shell("cp base.zip arch/a.zip && " + ShellQuote(ProgramPath()) + " " + grow), 0);
  const std::string grown = box.ReadFile("arch/a.zip");
  const Operation operations[] = {
      {"create", "create arch/a.zip -C in part1 -l 0 -q", {"part1"}, {"part2", "secret.txt"}, 120},
      {"encrypt", "create arch/a.zip -C in part2 -l 0 --password-file pw -q", {"part2"},
       {"part1", "secret.txt"}, 150},
      {"remove", "remove arch/a.zip part2 -q", {"part1", "part3"}, {"part2"}, 60},
      {"merge", "add arch/a.zip -C in part1 -l 0 -q", {"part1", "part2", "part3"}, {}, 120},
  };
  std::mt19937 random(2026);
  for (const Operation& operation : operations) {
    std::uniform_int_distribution<int> growDelay(0, 120), delay(0, operation.longestDelayMs);
    for (bool planted : {false, true}) {
      for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(std::string(operation.what) + (planted ? " planted" : "") + " round " +
                     std::to_string(round));
        ASSERT_EQ(box.Shell("rm -rf arch && mkdir arch && cp base.zip arch/a.zip"), 0);
        if (planted) box.Shell("echo planted > arch/.a.zip.kolvane-journal && chmod 666 arch/.a.zip.kolvane-journal");
        for (const std::string& command : {grow, operation.arguments}) {
          const int ms = command == grow ? growDelay(random) : delay(random);
          box.Shell("TMPDIR=$PWD/tmp " + ShellQuote(ProgramPath()) + " " + command +
                    " >/dev/null 2>&1 & pid=$!; sleep " + std::to_string(ms / 1000.0) +
                    "; kill -9 $pid 2>/dev/null; wait $pid");
        }
        box.Run({"remove", "arch/a.zip", "no-such-entry"});  // the recovery step of a rewrite
        const std::string now = box.ReadFile("arch/a.zip");
        const bool known = now == base || now == grown || IsCompleteNewArchive(operation);
        EXPECT_TRUE(known) << now.size() << " bytes";
        if (planted) {
          EXPECT_EQ(box.ReadFile("arch/.a.zip.kolvane-journal"), "planted\n");
        } else {
          EXPECT_NE(box.Shell("test -e arch/.a.zip.kolvane-journal"), 0);
        }
      }
    }
  }
}

// `add` of a folder of many files goes in one rewrite (one append with -g): killed at random
// moments, the archive is the old one or holds every file, byte for byte what the run
// leaves when it is not killed; never some of the files.
TEST_F(CliKillTest, AKilledAddOfManyFilesLeavesTheOldArchiveOrAllTheFiles) {
  ASSERT_EQ(box.Shell("mkdir -p in/many && for i in $(seq 100 339); do head -c $((i * 97)) /dev/urandom"
                      " > in/many/f$i; done && touch -d 2020-01-01 in/many/*"),
            0);
  for (const char* grow : {"", "-g "}) {
    SCOPED_TRACE(*grow ? "grow" : "copy");
    const std::string command = std::string("add ") + grow + "arch/a.zip -C in many -l 1 -T 1 -q";
    ASSERT_EQ(box.Shell("cp base.zip arch/a.zip && " + ShellQuote(ProgramPath()) + " " + command), 0);
    const std::string added = box.ReadFile("arch/a.zip");
    ASSERT_NE(added, base);
    std::mt19937 random(2027);
    std::uniform_int_distribution<int> delayMs(0, 150);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_EQ(box.Shell("cp base.zip arch/a.zip"), 0);
      box.Shell(ShellQuote(ProgramPath()) + " " + command + " >/dev/null 2>&1 & pid=$!; sleep " +
                std::to_string(delayMs(random) / 1000.0) + "; kill -9 $pid 2>/dev/null; wait $pid");
      box.Run({"remove", "arch/a.zip", "no-such-entry"});  // the recovery step of a rewrite
      const std::string now = box.ReadFile("arch/a.zip");
      EXPECT_TRUE(now == base || now == added) << now.size() << " bytes";
      sawOld += now == base;
      sawNew += now == added;
    }
    RecordProperty(std::string(*grow ? "grow" : "copy") + "_old", sawOld);
    RecordProperty(std::string(*grow ? "grow" : "copy") + "_new", sawNew);
    // The next add that runs to its end removes what the killed ones left beside the archive.
    ASSERT_EQ(box.Shell("cp base.zip arch/a.zip && " + ShellQuote(ProgramPath()) + " " + command), 0);
    EXPECT_EQ(box.ReadFile("arch/a.zip"), added);
    EXPECT_NE(box.Shell("ls -A arch | grep kolvane >left.txt"), 0) << box.ReadFile("left.txt");
  }
}

}  // namespace
}  // namespace kolvane::cli_test
