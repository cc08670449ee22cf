// Which entries the reading commands take: plain names (looked up), patterns and exclusions
// together, on an archive that Python's zipfile wrote with repeated names and names that
// differ only in case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

class CliSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasPeer("python3")) GTEST_SKIP() << "python3 is not installed";
    // Directory order: a/b.txt A/b.txt dup.txt c.log dup.txt d/e.log star*.txt starry.txt
    ASSERT_EQ(box.Shell("python3 -W ignore -c 'import zipfile\n"
                        "z = zipfile.ZipFile(\"s.zip\", \"w\")\n"
                        "for n, d in [(\"a/b.txt\", \"1\"), (\"A/b.txt\", \"2\"), (\"dup.txt\", \"3\"),"
                        " (\"c.log\", \"4\"), (\"dup.txt\", \"5\"), (\"d/e.log\", \"6\"),"
                        " (\"star*.txt\", \"7\"), (\"starry.txt\", \"8\")]:\n"
                        "  z.writestr(n, d)\n"
                        "z.close()'"),
              0);
  }
  CliSandbox box;
};

TEST_F(CliSelection, NamesAndPatternsSelectTheSameEntriesAsMatchingEachName) {
  struct Case {
    std::vector<std::string> arguments;  // after "test s.zip"
    std::string tested;                  // the OK lines' names, in order
    std::string errors;                  // what stderr says of operands that found nothing
  } cases[] = {
      {{"a/b.txt"}, "a/b.txt\n", ""},
      {{"A/B.TXT"}, "", "kolvane: A/B.TXT: File not found in ZIP. (32004)\n"},
      {{"A/B.TXT", "-C"}, "a/b.txt\nA/b.txt\n", ""},
      {{"dup.txt"}, "dup.txt\ndup.txt\n", ""},
      {{"dup.txt", "a/b.txt", "dup.txt"}, "a/b.txt\ndup.txt\ndup.txt\n", ""},
      {{"d/e.log", "*.txt"}, "a/b.txt\nA/b.txt\ndup.txt\ndup.txt\nd/e.log\nstar*.txt\nstarry.txt\n", ""},
      {{"*.txt", "-x", "dup.txt", "-x", "star*"}, "a/b.txt\nA/b.txt\n", ""},
      {{"-x", "A/B.TXT", "-C", "*/*"}, "d/e.log\n", ""},
      {{"*", "-W", "-x", "c.log"}, "dup.txt\ndup.txt\nstar*.txt\nstarry.txt\n", ""},
      {{"nothing", "c.log", "no?"}, "c.log\n",
       "kolvane: nothing: File not found in ZIP. (32004)\n"
       "kolvane: no?: File not found in ZIP. (32004)\n"},
  };
  for (const Case& one : cases) {
    std::vector<std::string> arguments = {"test", "s.zip"};
    arguments.insert(arguments.end(), one.arguments.begin(), one.arguments.end());
    SCOPED_TRACE(arguments[2] + (arguments.size() > 3 ? " " + arguments[3] : ""));
    const RunResult run = box.Run(arguments);
    std::string tested;
    for (size_t at = 0; at < run.out.size();) {
      const size_t end = run.out.find('\n', at);
      const std::string line = run.out.substr(at, end - at);
      if (line.rfind("OK  ", 0) == 0) tested += line.substr(4) + "\n";
      at = end == std::string::npos ? run.out.size() : end + 1;
    }
    EXPECT_EQ(tested, one.tested);
    EXPECT_EQ(run.err, one.errors);
    EXPECT_EQ(run.status, one.errors.empty() ? 0 : 1);
  }
}

// cat and extract take every entry of a repeated name, in directory order.
TEST_F(CliSelection, CatAndExtractTakeEveryEntryOfAName) {
  RunResult cat = box.Run({"cat", "s.zip", "dup.txt"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "35");
  RunResult folded = box.Run({"cat", "s.zip", "A/B.txt", "-C"});
  EXPECT_EQ(folded.out, "12");
  RunResult extracted = box.Run({"extract", "s.zip", "-d", "out", "-o", "-q", "a/b.txt", "star*.txt"});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(box.ReadFile("out/a/b.txt"), "1");
  EXPECT_EQ(box.ReadFile("out/star*.txt"), "7");
  EXPECT_EQ(box.ReadFile("out/starry.txt"), "8");
  EXPECT_FALSE(box.Exists("out/A/b.txt"));
  RunResult missing = box.Run({"cat", "s.zip", "absent"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "kolvane: absent: File not found in ZIP. (32004)\n");
}

}  // namespace
}  // namespace kolvane::cli_test
