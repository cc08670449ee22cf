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

// Another local user plants links in a folder the extraction made while it waits for a
// password: at the name of a later file, and where a later entry's folder goes. The file
// replaces the link and the folder's entry fails; nothing is written through either, on
// one thread or with the files made on the workers.
TEST(CliExtractHostile, LinksPlantedWhileItRunsAreNeverWrittenThrough) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is needed to drive a pseudo-terminal";
  CliSandbox box;
  box.Shell("mkdir -p d/sub outside && echo victim > victim");
  box.WriteFile("d/a.txt", "content of a\n");
  box.WriteFile("d/enc.txt", "secret\n");
  box.WriteFile("d/b.txt", "content of b\n");
  box.WriteFile("d/sub/f.txt", "content of f\n");
  box.WriteFile("pw", "pw\n");
  ASSERT_EQ(box.Run({"create", "x.zip", "d/a.txt", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"add", "x.zip", "d/enc.txt", "--password-file", "pw", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"add", "x.zip", "d/b.txt", "d/sub/f.txt", "-q"}).status, 0);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    box.Shell("rm -rf out");
    TerminalRun run = RunOnTerminal(
        box, {"extract", "x.zip", "-d", "out", "-T", threads},
        {{"Password for d/enc.txt: ", "pw\n",
          "ln -s ../../victim out/d/b.txt && ln -s ../../outside out/d/sub"}});
    ASSERT_EQ(run.missing, -1) << run.seen;
    EXPECT_EQ(box.ReadFile("victim"), "victim\n");
    EXPECT_EQ(box.Shell("test -L out/d/sub && test -z \"$(ls -A outside)\""), 0) << run.seen;
    EXPECT_EQ(box.Shell("test -f out/d/b.txt && test ! -L out/d/b.txt"), 0) << run.seen;
    EXPECT_EQ(box.ReadFile("out/d/b.txt"), "content of b\n");
    EXPECT_EQ(box.ReadFile("out/d/enc.txt"), "secret\n");
    EXPECT_NE(run.seen.find("d/sub/f.txt"), std::string::npos) << run.seen;
    EXPECT_EQ(run.status, 1) << run.seen;
  }
}

}  // namespace
}  // namespace kolvane::cli_test
