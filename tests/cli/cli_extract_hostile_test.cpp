// kolvane extract on archives built to hurt: links that lead outside only together, an entry
// thousands of folders deep under a low limit of open files, a folder entry a file stands in
// the place of. Each entry's outcome is reported, and the others are extracted.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

using kolvane::testing::BuildRawZip;
using kolvane::testing::RawEntry;

std::string Fixture(const std::string& name) {
  return std::string(KOLVANE_SOURCE_DIR) + "/tests/operations_extract/fixtures/" + name;
}

TEST(CliExtractHostile, AChainOfLinksThatLeadsOutsideTogetherIsRefused) {
  CliSandbox box;
  RunResult run = box.Run({"extract", Fixture("link-chain-escape.zip"), "-d", "d", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("{\"name\": \"b\", \"result\": \"failed\", \"error\": \"Couldn't open "
                         "output file!(the link's target is absolute or leads outside the "
                         "destination: b) (32005)\"}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"name\": \"a12\", \"result\": \"ok\""), std::string::npos) << run.out;
  EXPECT_EQ(box.Shell("test ! -e d/b && test ! -L d/b && test \"$(readlink d/a1)\" = ."), 0);
}

TEST(CliExtractHostile, ADeepEntryLeavesOpenFilesForTheOthers) {
  CliSandbox box;
  // Under the lowered limit the entries after the deep one once failed with "Too many open
  // files".
  EXPECT_EQ(box.Shell("ulimit -n 256 && " + ShellQuote(ProgramPath()) + " extract -q " +
                      ShellQuote(Fixture("deep1500.zip")) + " -d d > out.txt 2>&1"),
            0)
      << box.ReadFile("out.txt");
  EXPECT_EQ(box.ReadFile("d/ok.txt"), "ok\n");
  EXPECT_EQ(box.ReadFile("d/ok2.txt"), "ok\n");
  EXPECT_EQ(box.Shell("test $(find d -name f -type f | wc -l) = 1"), 0);
}

TEST(CliExtractHostile, AFolderEntryAFileStandsInTheWayOfFails) {
  CliSandbox box;
  box.WriteFile("inway.zip", BuildRawZip({RawEntry("a/", "", 0x2ACF73CA, 0, 0x10),
                                          RawEntry("a/b", "file"),
                                          RawEntry("a/b/", "", 0x2ACF73CA, 0, 0x10),
                                          RawEntry("a/b/c", "c"), RawEntry("z.txt", "z")}));
  RunResult run = box.Run({"extract", "inway.zip", "-d", "d", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("{\"name\": \"a/b/\", \"result\": \"failed\", \"error\": \"Couldn't "
                         "open output file!(a file is in the way: a/b/) (32005)\"}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"name\": \"a/b/c\", \"result\": \"failed\""), std::string::npos)
      << run.out;
  EXPECT_EQ(box.ReadFile("d/a/b"), "file");
  EXPECT_EQ(box.ReadFile("d/z.txt"), "z");
}

}  // namespace
}  // namespace kolvane::cli_test
