// test and extract on several threads (-T; one per core by default) print, exit and write
// exactly what one thread does, on an archive that Info-ZIP zip wrote, with damaged entries
// among intact ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace kolvane::cli_test {
namespace {

std::string Text(size_t count, int seed) {
  std::string text;
  while (text.size() < count) text += "line " + std::to_string(seed * 7919 + text.size()) + " of sample text\n";
  text.resize(count);
  return text;
}

class CliThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasPeer("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    for (int i = 0; i < 40; ++i)
      box.WriteFile("src/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt",
                    Text(static_cast<size_t>(i * i * 211), i));
    box.WriteFile("src/big.txt", Text(700000, 99));
    ASSERT_EQ(box.Shell("cd src && zip -q -r -X ../a.zip ."), 0);
    // The data of two entries changed: one byte in the middle of each.
    std::string bytes = box.ReadFile("a.zip");
    for (const char* name : {"d1/f13.txt", "big.txt"}) {
      const size_t at = bytes.find(name);
      ASSERT_NE(at, std::string::npos);
      const size_t nameEnd = at + std::string(name).size();
      bytes[nameEnd + 200] = static_cast<char>(bytes[nameEnd + 200] ^ 0x21);
    }
    box.WriteFile("a.zip", bytes);
  }
  CliSandbox box;
};

TEST_F(CliThreads, TestPrintsTheSameVerdictsOnAnyNumberOfThreads) {
  const RunResult serial = box.Run({"test", "a.zip", "-T", "1"});
  EXPECT_NE(serial.status, 0);
  EXPECT_NE(serial.out.find("FAILED"), std::string::npos) << serial.out;
  EXPECT_NE(serial.out.find("OK  d2/f38.txt"), std::string::npos) << serial.out;
  for (const char* threads : {"2", "7", ""}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const RunResult run = *threads ? box.Run({"test", "a.zip", "-T", threads})
                                   : box.Run({"test", "a.zip"});
    EXPECT_EQ(run.status, serial.status);
    EXPECT_EQ(run.out, serial.out);
    EXPECT_EQ(run.err, serial.err);
  }
}

// Every entry checked ahead by the workers, quiet or not: the verdicts still come from what
// one thread reads, for damaged entries between intact ones, an encrypted entry (with and
// without its password), an empty file and folders, spread over several runs of entries.
TEST_F(CliThreads, TestOfEveryEntryReportsTheSameFailuresOnAnyNumberOfThreads) {
  for (int i = 0; i < 70; ++i) box.WriteFile("more/m" + std::to_string(i) + ".txt", Text(50, i));
  box.WriteFile("more/empty.txt", "");
  box.WriteFile("more/secret.txt", Text(3000, 5));
  box.WriteFile("more/stored.txt", "kept as it is: " + Text(900, 3));
  box.WriteFile("pw", "open sesame\n");
  ASSERT_EQ(box.Shell("cd more && zip -q -X ../a.zip m*.txt empty.txt && "
                      "zip -q -X -0 ../a.zip stored.txt && "
                      "zip -q -X -P 'open sesame' ../a.zip secret.txt && zip -q -X ../a.zip m1*.txt"),
            0);
  // A stored entry whose data changed reads to its end: only its CRC-32 tells.
  std::string bytes = box.ReadFile("a.zip");
  const size_t stored = bytes.find("kept as it is: ");
  ASSERT_NE(stored, std::string::npos);
  bytes[stored + 400] = static_cast<char>(bytes[stored + 400] ^ 0x01);
  box.WriteFile("a.zip", bytes);
  const std::vector<std::vector<std::string>> commands = {
      {"test", "-q", "a.zip"},
      {"test", "-q", "a.zip", "--password-file", "pw"},
      {"test", "a.zip"},
      {"test", "--json", "a.zip"},
  };
  for (const std::vector<std::string>& command : commands) {
    std::string shown;
    for (const std::string& word : command) shown += word + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> one = command;
    one.insert(one.end(), {"-T", "1"});
    const RunResult serial = box.Run(one);
    EXPECT_NE(serial.status, 0);
    EXPECT_NE(serial.out.find("d1/f13.txt"), std::string::npos) << serial.out;
    EXPECT_NE(serial.out.find("big.txt"), std::string::npos) << serial.out;
    EXPECT_NE(serial.out.find("stored.txt"), std::string::npos) << serial.out;
    for (const char* threads : {"2", "5", ""}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      std::vector<std::string> many = command;
      if (*threads) many.insert(many.end(), {"-T", threads});
      const RunResult run = box.Run(many);
      EXPECT_EQ(run.status, serial.status);
      EXPECT_EQ(run.out, serial.out);
      EXPECT_EQ(run.err, serial.err);
    }
  }
  // With its password the encrypted entry reads intact; without it, it does not.
  const RunResult withPassword = box.Run({"test", "-q", "a.zip", "--password-file", "pw"});
  EXPECT_EQ(withPassword.out.find("secret.txt"), std::string::npos) << withPassword.out;
  const RunResult without = box.Run({"test", "-q", "a.zip"}, "");
  EXPECT_NE(without.out.find("secret.txt"), std::string::npos) << without.out;
}

TEST_F(CliThreads, ExtractWritesTheSameFilesOnAnyNumberOfThreads) {
  const RunResult serial = box.Run({"extract", "a.zip", "-d", "one", "-T", "1", "--json"});
  EXPECT_NE(serial.status, 0);
  EXPECT_EQ(box.ReadFile("one/d2/f38.txt"), Text(38 * 38 * 211, 38));
  for (const char* threads : {"2", "7", ""}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const std::string out = std::string("many") + threads;
    const RunResult run = *threads
                              ? box.Run({"extract", "a.zip", "-d", out, "-T", threads, "--json"})
                              : box.Run({"extract", "a.zip", "-d", out, "--json"});
    EXPECT_EQ(run.status, serial.status);
    EXPECT_EQ(run.out, serial.out);
    EXPECT_EQ(run.err, serial.err);
    // Every file, with its bytes, mode and time, as one thread made it.
    EXPECT_EQ(box.Shell("diff -r one " + out + " >/dev/null"), 0);
    EXPECT_EQ(box.Shell("cd one && find . -mindepth 1 -printf '%p %s %m %T@\\n' | sort >../one.list && cd ../" +
                        out + " && find . -mindepth 1 -printf '%p %s %m %T@\\n' | sort | cmp -s - ../one.list"),
              0);
  }
}

// The files are made on the workers: each entry is still listed and reported in its order,
// with what one thread gives, also when its file cannot be made (a folder stands at its
// name) among entries that fail to read, and over files that exist.
TEST_F(CliThreads, ExtractReportsEveryFileAsOneThreadDoes) {
  const std::string prepare =
      "rm -rf out && mkdir -p out/d1/f5.txt/inside out/d2 && echo old > out/d2/f6.txt && "
      "touch -d @1000000000 out/d2/f6.txt out/d1/f5.txt/inside out/d1/f5.txt";
  const std::string listing = "find . -mindepth 1 -printf '%p %s %m %T@\\n' | sort";
  const std::vector<std::vector<std::string>> flagSets = {
      {"-q"}, {"-q", "--json"}, {"-q", "-o"}, {"-q", "-n"}, {"--json"}, {"-o"}, {"-n"}};
  for (const std::vector<std::string>& flags : flagSets) {
    SCOPED_TRACE(flags.back());
    ASSERT_EQ(box.Shell(prepare), 0);
    std::vector<std::string> arguments = {"extract", "a.zip", "-d", "out", "-T", "1"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const RunResult serial = box.Run(arguments);
    EXPECT_NE(serial.status, 0);
    if (flags.back() != "-n") {  // which keeps the folder without a word
      EXPECT_NE(serial.err.find("d1/f5.txt"), std::string::npos) << serial.err;
    }
    ASSERT_EQ(box.Shell("rm -rf one && mv out one && cd one && " + listing + " >../one.list"), 0);
    for (const char* threads : {"2", "7", ""}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      ASSERT_EQ(box.Shell(prepare), 0);
      arguments = {"extract", "a.zip", "-d", "out"};
      if (*threads) arguments.insert(arguments.end(), {"-T", threads});
      arguments.insert(arguments.end(), flags.begin(), flags.end());
      const RunResult run = box.Run(arguments);
      EXPECT_EQ(run.status, serial.status);
      EXPECT_EQ(run.out, serial.out);
      EXPECT_EQ(run.err, serial.err);
      // Every file, with its bytes, mode and time, as one thread made it, and nothing else.
      EXPECT_EQ(box.Shell("diff -r one out >/dev/null"), 0);
      EXPECT_EQ(box.Shell("cd out && " + listing + " | cmp -s - ../one.list"), 0);
    }
  }
}

// A file is looked for before it is written also in folders the extraction made, wherever an
// earlier entry may have put something at its name: the same name twice (also beyond ASCII),
// a folder entry of the name, names that differ in case.
TEST(CliThreadsNames, AFileThatAnEarlierEntryMadeIsFoundInANewFolder) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is not installed";
  CliSandbox box;
  ASSERT_EQ(box.Shell("python3 -W ignore -c \"import zipfile\n"
                      "with zipfile.ZipFile('a.zip', 'w') as z:\n"
                      "  for n, d in [('d/', ''), ('d/x.txt', 'one'), ('d/x.txt', 'two'), "
                      "('d/e/', ''), ('d/e', 'file'), ('d/Y.txt', 'upper'), ('d/y.txt', 'lower'), "
                      "('d/\u00e9.txt', 'first'), ('d/\u00e9.txt', 'second')]:\n"
                      "    z.writestr(n, d)\n\""),
            0);
  struct Case {
    std::vector<std::string> flags;
    const char* x;       // what d/x.txt holds
    const char* accent;  // what d/é.txt holds
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {{"-q"}, "one", "first", {"d/x.txt exists and was kept", "d/e exists and was kept",
                                 "d/\xC3\xA9.txt exists and was kept"}},
      {{"-q", "-o"}, "two", "second", {"d/e: Couldn't open output file!(error 21: Is a directory)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.flags.back());
    RunResult serial;
    for (const char* threads : {"1", "2", ""}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      ASSERT_EQ(box.Shell("rm -rf out"), 0);
      std::vector<std::string> arguments = {"extract", "a.zip", "-d", "out"};
      if (*threads) arguments.insert(arguments.end(), {"-T", threads});
      arguments.insert(arguments.end(), test.flags.begin(), test.flags.end());
      const RunResult run = box.Run(arguments);
      for (const std::string& words : test.said)
        EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
      EXPECT_EQ(box.ReadFile("out/d/x.txt"), test.x);
      EXPECT_EQ(box.ReadFile("out/d/\xC3\xA9.txt"), test.accent);
      EXPECT_EQ(box.ReadFile("out/d/Y.txt"), "upper");
      EXPECT_EQ(box.ReadFile("out/d/y.txt"), "lower");
      EXPECT_EQ(box.Shell("test -d out/d/e"), 0);
      if (*threads == '1') serial = run;
      EXPECT_EQ(run.status, serial.status);
      EXPECT_EQ(run.err, serial.err);
    }
  }
}

// Ctrl-C during a quiet extraction of many small files: the files before the stop are all
// there and whole, those after it are not, and no temporary file stays.
TEST(CliThreadsInterrupt, QuietExtractStoppedKeepsTheFilesBeforeTheStopWhole) {
  if (!HasPeer("zip") || !HasPeer("unzip")) GTEST_SKIP() << "Info-ZIP zip or unzip is not installed";
  CliSandbox box;
  ASSERT_EQ(box.Shell("mkdir src && cd src && for d in 0 1 2 3 4 5 6 7; do mkdir d$d && "
                      "seq 1 200000 | sed \"s/^/$d line /\" | split -b 700 -a 3 - d$d/f; done && "
                      "zip -q -r -X ../a.zip ."),
            0);
  const std::string script =
      ShellQuote(ProgramPath()) +
      " extract -q a.zip -d out & pid=$!; "
      "for i in $(seq 1 3000); do [ -n \"$(find out -type f 2>/dev/null | head -n 1)\" ] && break; "
      "sleep 0.002; done; kill -INT $pid; wait $pid";
  int status = 0;
  for (int attempt = 0; attempt < 3 && status == 0; ++attempt) {
    box.Shell("rm -rf out");
    status = box.Shell(script);
  }
  ASSERT_EQ(status, 1) << "every run ended before the interrupt";
  // 1 for each file entry there, 0 for each missing, in the archive's order: ones, then zeros.
  EXPECT_EQ(box.Shell("unzip -Z1 a.zip | grep -v '/$' | while read -r n; do "
                      "if [ -f \"out/$n\" ]; then cmp -s \"src/$n\" \"out/$n\" || echo bad; echo 1; "
                      "else echo 0; fi; done | uniq | tr -d '\\n' > present.txt; "
                      "grep -qx '1*0*' present.txt && grep -q 1 present.txt"),
            0)
      << box.ReadFile("present.txt");
  EXPECT_EQ(box.Shell("find out -name '.kolvane-*' | grep -q ."), 1);
}

}  // namespace
}  // namespace kolvane::cli_test
