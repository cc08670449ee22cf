// The password prompt on a real terminal (a pseudo-terminal driven by Python): Ctrl-C puts
// echo back and ends the command at once with status 130, and the process that asks for a
// password cannot be dumped or read by debuggers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

// Starts the command line given as arguments on a new pseudo-terminal, waits for the prompt,
// notes whether echo is off and who owns the process's /proc status file (root when the
// process is not dumpable), types Ctrl-C and reports: exit status, echo off at the prompt,
// echo on after, the owner.
constexpr const char* PromptDriver = R"(
import fcntl, os, select, subprocess, sys, termios, time
master, slave = os.openpty()
def take_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
child = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave,
                         preexec_fn=take_terminal)
seen, deadline = b'', time.time() + 20
while b'Password: ' not in seen and time.time() < deadline:
    if select.select([master], [], [], 0.1)[0]:
        seen += os.read(master, 4096)
if b'Password: ' not in seen:
    child.kill(); print('no prompt', seen); sys.exit(3)
time.sleep(0.2)
echo_off = not termios.tcgetattr(slave)[3] & termios.ECHO
owner = os.stat('/proc/%d/status' % child.pid).st_uid
os.write(master, b'\x03')
try:
    status = child.wait(timeout=5)
except subprocess.TimeoutExpired:
    child.kill(); child.wait(); status = 'still-reading'
echo_on = bool(termios.tcgetattr(slave)[3] & termios.ECHO)
print(status, int(echo_off), int(echo_on), owner)
)";

TEST(CliPrompt, CtrlCRestoresTheTerminalAndEndsWithStatus130) {
  CliSandbox box;
  box.WriteFile("a.txt", "secret data\n");
  box.WriteFile("driver.py", PromptDriver);
  ASSERT_EQ(box.Shell("chmod 0755 ."), 0);
  // As root the command runs as nobody, so that a dumpable process's /proc entry would show
  // an owner other than root.
  std::string user = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  for (const char* command : {"create x.zip a.txt -p", "extract none.zip -p"}) {
    ASSERT_EQ(box.Shell("python3 driver.py " + user + ShellQuote(ProgramPath()) + " " + command +
                        " >report"),
              0)
        << box.ReadFile("report");
    std::istringstream report(box.ReadFile("report"));
    std::string status;
    int echoOffAtPrompt = -1, echoOnAfter = -1;
    long owner = -1;
    report >> status >> echoOffAtPrompt >> echoOnAfter >> owner;
    EXPECT_EQ(status, "130") << command;
    EXPECT_EQ(echoOffAtPrompt, 1) << command;
    EXPECT_EQ(echoOnAfter, 1) << command;
    EXPECT_EQ(owner, 0) << command << ": the process holding a password is dumpable";
    EXPECT_FALSE(box.Exists("x.zip")) << command;
  }
}

}  // namespace
}  // namespace kolvane::cli_test
