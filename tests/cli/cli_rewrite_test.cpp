// Rewrites of an existing archive by the command line: one at a time (a second waits and
// says so), through symbolic links to the file they name, never splitting hard links, and
// keeping the archive's owner, group, mode and extended attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

class CliRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("a.txt", "first\n");
    box.WriteFile("b.txt", "second\n");
    box.WriteFile("real/placeholder", "");
    ASSERT_EQ(box.Run({"create", "real/a.zip", "a.txt", "-q"}).status, 0);
  }
  // The names that `list` shows for an archive, one a line.
  std::string Names(const std::string& archive) {
    return box.Run({"list", archive}).out;
  }
  // Files beside the archive that a rewrite made and left.
  int LeftOver(const std::string& folder) {
    return box.Shell("ls -A " + folder + " | grep -q kolvane") == 0;
  }
  CliSandbox box;
};

// add -g writes into the archive's own file: its inode, hard links and the links that name it
// stay, where the default add refuses to split the hard links.
TEST_F(CliRewriteTest, GrowKeepsTheFileItsHardLinksAndLinksToIt) {
  ASSERT_EQ(box.Shell("ln real/a.zip real/hard.zip && ln -s real/a.zip link.zip && "
                      "stat -c %i real/a.zip >inode.before"), 0);
  EXPECT_NE(box.Run({"add", "link.zip", "b.txt", "-q"}).status, 0);
  RunResult grown = box.Run({"add", "-g", "link.zip", "b.txt", "-q"});
  EXPECT_EQ(grown.status, 0) << grown.err;
  EXPECT_EQ(box.Run({"add", "--grow", "real/hard.zip", "-C", "real", "placeholder", "-q"}).status, 0);
  ASSERT_EQ(box.Shell("stat -c %i real/a.zip >inode.after"), 0);
  EXPECT_EQ(box.ReadFile("inode.before"), box.ReadFile("inode.after"));
  EXPECT_EQ(box.Shell("test -L link.zip && test \"$(stat -c %h real/a.zip)\" = 2"), 0);
  const std::string names = Names("real/a.zip");
  EXPECT_NE(names.find("b.txt"), std::string::npos) << names;
  EXPECT_NE(names.find("placeholder"), std::string::npos) << names;
  EXPECT_NE(names.find("3 entries"), std::string::npos) << names;
  EXPECT_EQ(box.Shell("unzip -tq real/a.zip >/dev/null"), 0);
  EXPECT_FALSE(LeftOver("real"));
}

TEST_F(CliRewriteTest, TwoAddsAtOnceKeepBothEntries) {
  // A larger archive makes each rewrite last long enough for the two to overlap.
  ASSERT_EQ(box.Shell("head -c 3000000 /dev/urandom > big.bin"), 0);
  ASSERT_EQ(box.Run({"create", "base.zip", "big.bin", "-l", "0", "-q"}).status, 0);
  const std::string program = ShellQuote(ProgramPath());
  for (int round = 0; round < 15; ++round) {
    std::string script = "K=" + program +
                         "; cp base.zip c.zip && { $K add c.zip a.txt -q & one=$!; "
                         "$K add c.zip b.txt -q & two=$!; wait $one && wait $two; }";
    ASSERT_EQ(box.Shell(script), 0) << "round " << round;
    std::string names = Names("c.zip");
    ASSERT_NE(names.find("a.txt"), std::string::npos) << "round " << round << ": " << names;
    ASSERT_NE(names.find("b.txt"), std::string::npos) << "round " << round << ": " << names;
    ASSERT_NE(names.find("3 entries"), std::string::npos) << "round " << round << ": " << names;
  }
  EXPECT_FALSE(LeftOver("."));
}

TEST_F(CliRewriteTest, ASecondRewriteWaitsAndSaysSoWhileReadersGoOn) {
  // Another rewrite holds the lock for a moment (flock(1) on the same lock file); a reader
  // meanwhile lists the archive within a second, while the lock is still held.
  const std::string program = ShellQuote(ProgramPath());
  ASSERT_EQ(box.Shell(std::string("{ flock real/.a.zip.kolvane-lock sleep 2.5 & } && "
                                  "until [ -e real/.a.zip.kolvane-lock ]; do sleep 0.05; done; sleep 0.2; ") +
                      "timeout 1 " + program + " list real/a.zip >listed && " + program +
                      " add real/a.zip b.txt -q 2>err; s=$?; wait; exit $s"),
            0)
      << box.ReadFile("err");
  EXPECT_NE(box.ReadFile("listed").find("a.txt"), std::string::npos);
  EXPECT_NE(box.ReadFile("err").find("real/a.zip is being rewritten by another process; waiting"),
            std::string::npos)
      << box.ReadFile("err");
  EXPECT_NE(Names("real/a.zip").find("b.txt"), std::string::npos);
}

// A lock that another program holds on the archive itself (flock(1), as a reader may take
// one) stops no command: the rewrites take their lock on the lock file only.
TEST_F(CliRewriteTest, ALockHeldOnTheArchiveItselfStopsNoCommand) {
  const std::string program = ShellQuote(ProgramPath());
  for (const char* lock : {"-s", "-x"}) {
    SCOPED_TRACE(lock);
    ASSERT_EQ(box.Shell("rm -rf out && cp real/a.zip real/held.zip"), 0);
    const std::string commands =
        program + " list real/held.zip && " + program + " test real/held.zip -q && " + program +
        " extract real/held.zip -d out -q && " + program + " add real/held.zip b.txt -q && " +
        program + " add -g real/held.zip real/placeholder -q && " + program +
        " remove real/held.zip a.txt -q && " + program + " create real/held.zip a.txt -q";
    EXPECT_EQ(box.Shell(std::string("flock ") + lock + " real/held.zip sh -c " +
                        ShellQuote("{ " + commands + "; } >/dev/null 2>err")),
              0)
        << box.ReadFile("err");
    EXPECT_EQ(Names("real/held.zip").find("b.txt"), std::string::npos);
    EXPECT_NE(Names("real/held.zip").find("a.txt"), std::string::npos);
  }
}

// A lock that cannot be had is reported with its cause and the lock file's name.
TEST_F(CliRewriteTest, ALockThatCannotBeHadIsReportedWithItsCause) {
  const std::string before = box.ReadFile("real/a.zip");
  ASSERT_EQ(box.Shell("ln -s /nonexistent/planted real/.a.zip.kolvane-lock"), 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"add", "real/a.zip", "b.txt"},
        std::vector<std::string>{"remove", "real/a.zip", "a.txt"},
        std::vector<std::string>{"create", "real/a.zip", "b.txt"}}) {
    SCOPED_TRACE(command[0]);
    RunResult run = box.Run(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("real/.a.zip.kolvane-lock: " + std::string(strerror(ELOOP))),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find(strerror(EACCES)), std::string::npos) << run.err;
    EXPECT_EQ(box.ReadFile("real/a.zip"), before);
  }
  EXPECT_EQ(box.Run({"list", "real/a.zip"}).status, 0);  // reading needs no lock
}

TEST_F(CliRewriteTest, TemporaryFileOfAKilledRewriteIsRemovedByTheNext) {
  box.WriteFile("real/.a.zip.kolvane-tmp-Ab12Cd", "PK\3\4 what a killed rewrite left");
  box.WriteFile("real/.a.zip.kolvane-new-Ab12Cd", "PK\3\4 a killed add's new entry");
  box.WriteFile("real/.other.zip.kolvane-tmp-Ab12Cd", "another archive's rewrite, still running");
  ASSERT_EQ(box.Run({"add", "real/a.zip", "b.txt", "-q"}).status, 0);
  EXPECT_FALSE(box.Exists("real/.a.zip.kolvane-tmp-Ab12Cd"));
  EXPECT_FALSE(box.Exists("real/.a.zip.kolvane-new-Ab12Cd"));
  EXPECT_TRUE(box.Exists("real/.other.zip.kolvane-tmp-Ab12Cd"));
}

TEST_F(CliRewriteTest, ALinkedArchiveIsRewrittenWhereItLies) {
  ASSERT_EQ(box.Shell("ln -s real/a.zip link.zip"), 0);
  for (const char* command : {"add link.zip b.txt -q", "remove link.zip a.txt -q"}) {
    ASSERT_EQ(box.Shell(ShellQuote(ProgramPath()) + " " + command), 0) << command;
    struct stat info;
    ASSERT_EQ(lstat(box.Path("link.zip").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << command << ": the link was replaced";
  }
  EXPECT_EQ(Names("real/a.zip").find("a.txt"), std::string::npos);
  EXPECT_NE(Names("real/a.zip").find("b.txt"), std::string::npos);
  EXPECT_FALSE(LeftOver("."));
  EXPECT_FALSE(LeftOver("real"));
}

TEST_F(CliRewriteTest, AHardLinkedArchiveIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(box.Shell("ln real/a.zip twin.zip"), 0);
  const std::string before = box.ReadFile("real/a.zip");
  RunResult added = box.Run({"add", "twin.zip", "b.txt", "-q"});
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.err.find("twin.zip has 2 hard links; it is not rewritten"), std::string::npos)
      << added.err;
  EXPECT_EQ(box.ReadFile("twin.zip"), before);
  struct stat one, two;
  ASSERT_EQ(stat(box.Path("real/a.zip").c_str(), &one), 0);
  ASSERT_EQ(stat(box.Path("twin.zip").c_str(), &two), 0);
  EXPECT_EQ(one.st_ino, two.st_ino);
}

TEST_F(CliRewriteTest, OwnerGroupModeAttributesAndAccessListsAreKept) {
  // Another owner is only possible as root; mode and attributes are kept for everyone.
  const bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(box.Shell("chown 65534:65534 real/a.zip"), 0);
  }
  ASSERT_EQ(box.Shell("chmod 0640 real/a.zip"), 0);
  const bool attributes =
      box.Shell("python3 -c 'import os; os.setxattr(\"real/a.zip\", \"user.origin\", b\"kept\")'"
                " 2>/dev/null") == 0;
  // An access control list that lets nobody (65534) read: owner rw, that user r, group r,
  // mask r, others nothing, in the kernel's binary form.
  box.WriteFile("acl.py",
                "import os, struct, sys\n"
                "acl = struct.pack('<I', 2) + b''.join(struct.pack('<HHI', *e) for e in [(1, 6, "
                "0xffffffff), (2, 4, 65534), (4, 4, 0xffffffff), (0x10, 4, 0xffffffff), (0x20, 0, "
                "0xffffffff)])\n"
                "name = 'system.posix_acl_access'\n"
                "if sys.argv[1] == 'set': os.setxattr('real/a.zip', name, acl)\n"
                "else: sys.exit(os.getxattr('real/a.zip', name) != acl)\n");
  const bool accessLists = box.Shell("python3 acl.py set 2>/dev/null") == 0;
  for (const char* command : {"add real/a.zip b.txt -q", "remove real/a.zip a.txt -q"}) {
    ASSERT_EQ(box.Shell(ShellQuote(ProgramPath()) + " " + command), 0) << command;
    struct stat info;
    ASSERT_EQ(stat(box.Path("real/a.zip").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << command;
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u) << command;
      EXPECT_EQ(info.st_gid, 65534u) << command;
    }
    if (accessLists) {
      EXPECT_EQ(box.Shell("python3 acl.py check"), 0) << command << ": the access list was lost";
    }
    if (attributes) {
      EXPECT_EQ(box.Shell("python3 -c 'import os; assert os.getxattr(\"real/a.zip\", "
                          "\"user.origin\") == b\"kept\"'"),
                0)
          << command;
    }
  }
}

}  // namespace
}  // namespace kolvane::cli_test
