// Reading an archive needs read access only; a rewrite needs write access and says so.
// Run as root, the commands run as the unprivileged user nobody (through setpriv), so that
// an archive owned by another user with mode 0444 means what it means to an ordinary user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

// The words that run a command as an unprivileged user: nothing when we are not root.
std::string AsUnprivilegedUser() {
  return getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

class CliAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("in/a.txt", "read me, do not change me\n");
    ASSERT_EQ(box.Run({"create", "a.zip", "in/a.txt", "-q"}).status, 0);
    // The folder can be entered but not written; the archive only read; the output folder
    // belongs to everyone.
    ASSERT_EQ(box.Shell("chmod 0444 a.zip && mkdir -m 0777 out && chmod 0755 ."), 0);
    original = box.ReadFile("a.zip");
  }

  // Runs kolvane as the unprivileged user; its exit status, standard output in `out`.
  int RunAsOther(const std::string& arguments, std::string* out = nullptr) {
    int status = box.Shell(AsUnprivilegedUser() + ShellQuote(ProgramPath()) + " " + arguments +
                           " >out/stdout 2>out/stderr");
    if (out != nullptr) *out = box.ReadFile("out/stdout");
    return status;
  }

  CliSandbox box;
  std::string original;
};

TEST_F(CliAccessTest, EveryReadingCommandWorksWithReadAccessOnly) {
  std::string out;
  EXPECT_EQ(RunAsOther("list a.zip", &out), 0) << box.ReadFile("out/stderr");
  EXPECT_NE(out.find("in/a.txt"), std::string::npos) << out;
  EXPECT_EQ(RunAsOther("test a.zip"), 0) << box.ReadFile("out/stderr");
  EXPECT_EQ(RunAsOther("cat a.zip in/a.txt", &out), 0) << box.ReadFile("out/stderr");
  EXPECT_EQ(out, "read me, do not change me\n");
  EXPECT_EQ(RunAsOther("extract a.zip -d out/x -q"), 0) << box.ReadFile("out/stderr");
  EXPECT_EQ(box.ReadFile("out/x/in/a.txt"), "read me, do not change me\n");
  EXPECT_EQ(box.ReadFile("a.zip"), original);
}

// Whatever lies at the name of the archive's journal (junk here) is no reader's business: a
// reader neither takes the archive's lock for it nor applies it.
TEST_F(CliAccessTest, AFileAtTheJournalsNameDoesNotStopAReader) {
  box.WriteFile(".a.zip.kolvane-journal", "junk");
  std::string out;
  EXPECT_EQ(RunAsOther("list a.zip", &out), 0) << box.ReadFile("out/stderr");
  EXPECT_NE(out.find("in/a.txt"), std::string::npos) << out;
  EXPECT_EQ(RunAsOther("extract a.zip -d out/j -q"), 0) << box.ReadFile("out/stderr");
  EXPECT_EQ(box.ReadFile("out/j/in/a.txt"), "read me, do not change me\n");
  EXPECT_EQ(box.ReadFile("a.zip"), original);
  EXPECT_EQ(box.ReadFile(".a.zip.kolvane-journal"), "junk");
}

TEST_F(CliAccessTest, RewritesNeedWriteAccessAndSaySo) {
  for (const char* command : {"add a.zip in/a.txt", "remove a.zip in/a.txt"}) {
    EXPECT_EQ(RunAsOther(command), 1) << command;
    EXPECT_NE(box.ReadFile("out/stderr").find("cannot rewrite a.zip: Permission denied"),
              std::string::npos)
        << command << ": " << box.ReadFile("out/stderr");
  }
  EXPECT_EQ(box.ReadFile("a.zip"), original);
}

// Another user's file at the lock's name in a shared folder: the rewrite is refused, with the
// lock file's name and the cause, not as if the archive could not be written.
TEST_F(CliAccessTest, ALockFileOfAnotherUserIsNamedWithTheCause) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ASSERT_EQ(box.Shell("mkdir -m 1777 shared && cp a.zip shared/b.zip && chmod 0644 shared/b.zip && "
                      "chown 65534:65534 shared/b.zip && touch shared/.b.zip.kolvane-lock && "
                      "chmod 0600 shared/.b.zip.kolvane-lock"),
            0);
  const std::string before = box.ReadFile("shared/b.zip");
  EXPECT_EQ(RunAsOther("add shared/b.zip in/a.txt"), 1);
  EXPECT_NE(box.ReadFile("out/stderr")
                .find("cannot take the lock shared/.b.zip.kolvane-lock: Permission denied"),
            std::string::npos)
      << box.ReadFile("out/stderr");
  EXPECT_EQ(box.ReadFile("shared/b.zip"), before);
  EXPECT_EQ(RunAsOther("list shared/b.zip"), 0);
}

// A read-only mount, which binds root too: made in a private mount namespace where the
// system allows it (skipped otherwise).
TEST(CliReadOnlyMount, ReadingWorksAndARewriteSaysTheFileSystemIsReadOnly) {
  CliSandbox box;
  box.WriteFile("in/a.txt", "on a read-only mount\n");
  box.WriteFile("ro/placeholder", "");
  ASSERT_EQ(box.Run({"create", "ro/a.zip", "in/a.txt", "-q"}).status, 0);
  if (box.Shell("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  const std::string program = ShellQuote(ProgramPath());
  int status = box.Shell(
      "unshare -m --propagation private sh -c 'mount --bind ro ro && mount -o remount,ro,bind ro "
      "&& " + program + " list ro/a.zip >listed && " + program + " cat ro/a.zip in/a.txt >cat && " +
      program + " test ro/a.zip -q && { " + program +
      " remove ro/a.zip in/a.txt 2>err; test $? = 1; }'");
  EXPECT_EQ(status, 0) << box.ReadFile("err");
  EXPECT_NE(box.ReadFile("listed").find("in/a.txt"), std::string::npos);
  EXPECT_EQ(box.ReadFile("cat"), "on a read-only mount\n");
  EXPECT_NE(box.ReadFile("err").find("cannot rewrite ro/a.zip: Read-only file system"),
            std::string::npos)
      << box.ReadFile("err");
}

}  // namespace
}  // namespace kolvane::cli_test
