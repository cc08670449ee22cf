// test and extract on several threads (-T; one per core by default) print, exit and write
// exactly what one thread does, on an archive that Info-ZIP zip wrote, with damaged entries
// among intact ones.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kolvane::cli_test
