// Unix modes, symbolic links and exact times through the kolvane program, side by side with
// Info-ZIP's zip and unzip: what one writes the other extracts the same way, in any time zone.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

bool HasPeers() {
  return std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") == 0;
}

// One line per file, folder and link below `folder`: its path, type and permissions, its
// modification time in UTC (files and folders) or its target (links), sorted.
std::string TreeOf(const CliSandbox& box, const std::string& folder) {
  const std::string listing = "tree-" + std::to_string(std::rand()) + ".txt";
  box.Shell("cd " + ShellQuote(folder) +
            " && TZ=UTC0 find . -mindepth 1 \\( -type l -printf '%P %y %m -> %l\\n' \\) -o "
            "\\( -printf '%P %y %m %TY-%Tm-%Td %TT\\n' \\) | sort > ../" +
            listing);
  return box.ReadFile(listing);
}

class CliUnixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasPeers()) GTEST_SKIP() << "zip and unzip are needed";
    // Files with several modes (one set-user-ID, one writable by all, which the umask must
    // not change), a private folder, links inside the tree, and times that are not whole
    // hours in any zone.
    ASSERT_EQ(box.Shell("mkdir -p in/bin in/private in/docs && "
                        "printf 'run\\n' > in/bin/tool && chmod 0755 in/bin/tool && "
                        "printf 'secret' > in/private/key && chmod 0600 in/private/key && "
                        "printf 'suid' > in/bin/suid && chmod 04755 in/bin/suid && "
                        "printf 'doc' > in/docs/read.me && chmod 0444 in/docs/read.me && "
                        "printf 'all' > in/docs/shared && chmod 0666 in/docs/shared && "
                        "ln -s ../docs/read.me in/bin/readme-link && ln -s docs in/docs-link && "
                        "chmod 0700 in/private && "
                        "touch -h -d @1000000007 in/bin/tool in/private/key in/bin/suid "
                        "in/docs/read.me in/docs/shared in/bin in/private in/docs in"),
              0);
  }
  CliSandbox box;
};

TEST_F(CliUnixTest, AnInfoZipArchiveWithLinksExtractsAsUnzipExtractsIt) {
  ASSERT_EQ(box.Shell("zip -q -r -y made.zip in"), 0);
  ASSERT_EQ(box.Shell("mkdir peer && cd peer && unzip -q ../made.zip"), 0);
  RunResult extracted = box.Run({"extract", "made.zip", "-d", "ours", "-q"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  const std::string peer = TreeOf(box, "peer");
  EXPECT_EQ(TreeOf(box, "ours"), peer);
  // What both agree on, spelt out: the link stays a link, set-user-ID is dropped.
  EXPECT_NE(peer.find("in/bin/readme-link l 777 -> ../docs/read.me"), std::string::npos) << peer;
  EXPECT_NE(peer.find("in/bin/suid f 755 "), std::string::npos) << peer;
  EXPECT_NE(peer.find("in/private d 700 "), std::string::npos) << peer;
}

TEST_F(CliUnixTest, KolvaneCreateWithSymlinksExtractsInUnzipAsZipWithSymlinks) {
  ASSERT_EQ(box.Shell("zip -q -r -y peer.zip in"), 0);
  RunResult created = box.Run({"create", "ours.zip", "in", "-y", "-q"});
  ASSERT_EQ(created.status, 0) << created.err;
  ASSERT_EQ(box.Shell("mkdir a b && cd a && unzip -q ../peer.zip && cd ../b && "
                      "unzip -q ../ours.zip"),
            0);
  // Folders kolvane has no entries for get the time of their making: only files and links
  // are compared.
  const std::string peer = TreeOf(box, "a");
  std::string ours = TreeOf(box, "b");
  auto filesAndLinks = [](const std::string& tree) {
    std::string kept;
    size_t start = 0;
    while (start < tree.size()) {
      size_t end = tree.find('\n', start);
      std::string line = tree.substr(start, end - start);
      if (line.find(" d ") == std::string::npos) kept += line + "\n";
      start = end + 1;
    }
    return kept;
  };
  EXPECT_EQ(filesAndLinks(ours), filesAndLinks(peer));
  // Without -y a link is stored as the file it names.
  ASSERT_EQ(box.Run({"create", "followed.zip", "in/bin/readme-link", "-q"}).status, 0);
  ASSERT_EQ(box.Shell("mkdir c && cd c && unzip -q ../followed.zip"), 0);
  EXPECT_EQ(TreeOf(box, "c").find(" l "), std::string::npos);
  EXPECT_EQ(box.ReadFile("c/in/bin/readme-link"), "doc");
}

TEST_F(CliUnixTest, TimesSurviveEveryTimeZoneBothWays) {
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "<+14>-14"};
  const std::string program = ShellQuote(ProgramPath());
  // Extracted, the set-user-ID file keeps its permissions only.
  std::string original = TreeOf(box, "in");
  const size_t suid = original.find("bin/suid f 4755");
  ASSERT_NE(suid, std::string::npos) << original;
  original.replace(suid, 15, "bin/suid f 755");
  for (const char* writer : zones) {
    for (const char* reader : zones) {
      SCOPED_TRACE(std::string(writer) + " -> " + reader);
      const std::string w = ShellQuote(writer), r = ShellQuote(reader);
      ASSERT_EQ(box.Shell("rm -rf z.zip k.zip x y && cd in && TZ=" + w +
                          " zip -q -r -y ../z.zip . && TZ=" + w + " " + program +
                          " create ../k.zip . -y -q && cd .. && TZ=" + r + " " + program +
                          " extract z.zip -d x -q && mkdir y && cd y && TZ=" + r +
                          " unzip -q ../k.zip"),
                0);
      // zip -> kolvane extract keeps every time; kolvane create -> unzip every file's.
      ASSERT_EQ(TreeOf(box, "x"), original);
      const std::string got = TreeOf(box, "y");
      for (const char* name : {"bin/tool f 755 2001-09-09 01:46:47",
                               "private/key f 600 2001-09-09 01:46:47",
                               "docs/read.me f 444 2001-09-09 01:46:47"})
        EXPECT_NE(got.find(name), std::string::npos) << name << "\n" << got;
    }
  }
}

TEST_F(CliUnixTest, FolderEntriesCarryTheirMode) {
  ASSERT_EQ(box.Shell("mkdir -p in/empty && chmod 0750 in/empty && touch -d @1000000007 in/empty"),
            0);
  ASSERT_EQ(box.Run({"create", "folders.zip", "in", "-q"}).status, 0);
  ASSERT_EQ(box.Shell("mkdir peer && cd peer && unzip -q ../folders.zip"), 0);
  EXPECT_NE(TreeOf(box, "peer").find("in/empty d 750 2001-09-09 01:46:47"), std::string::npos)
      << TreeOf(box, "peer");
  ASSERT_EQ(box.Run({"extract", "folders.zip", "-d", "ours", "-q"}).status, 0);
  EXPECT_NE(TreeOf(box, "ours").find("in/empty d 750 2001-09-09 01:46:47"), std::string::npos)
      << TreeOf(box, "ours");
}

TEST_F(CliUnixTest, EscapingLinksAreRefusedUnlessUnsafeLinksIsGiven) {
  ASSERT_EQ(box.Shell("mkdir evil && ln -s /etc/hostname evil/abs && ln -s ../../outside "
                      "evil/up && printf ok > evil/fine.txt && zip -q -r -y evil.zip evil"),
            0);
  RunResult safe = box.Run({"extract", "evil.zip", "-d", "safe", "-q"});
  EXPECT_EQ(safe.status, 1);
  EXPECT_NE(safe.err.find("the link's target is absolute or leads outside the destination"),
            std::string::npos)
      << safe.err;
  EXPECT_EQ(box.ReadFile("safe/evil/fine.txt"), "ok");  // the rest was extracted
  EXPECT_NE(box.Shell("test -L safe/evil/abs || test -L safe/evil/up"), 0);

  RunResult unsafe = box.Run({"extract", "evil.zip", "-d", "unsafe", "-q", "--unsafe-links"});
  EXPECT_EQ(unsafe.status, 0) << unsafe.err;
  EXPECT_EQ(box.Shell("test \"$(readlink unsafe/evil/abs)\" = /etc/hostname && "
                      "test \"$(readlink unsafe/evil/up)\" = ../../outside"),
            0);
}

TEST_F(CliUnixTest, APlantedLinkInTheDestinationIsNotWrittenThrough) {
  ASSERT_EQ(box.Shell("mkdir -p dest elsewhere && ln -s ../elsewhere dest/in && "
                      "zip -q -r plain.zip in"),
            0);
  RunResult extracted = box.Run({"extract", "plain.zip", "-d", "dest", "-q"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("a folder on its path is a symbolic link"), std::string::npos)
      << extracted.err;
  EXPECT_EQ(box.Shell("test -z \"$(ls -A elsewhere)\""), 0);
}

}  // namespace
}  // namespace kolvane::cli_test
