// The conventions that users of zip, unzip and bsdtar type from habit, each run as the kolvane
// process next to the same operation done by the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

using testing::RawEntry;

// The lines of `text` in sorted order, for listings whose order differs between tools.
std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each piece keeps its newline, so joining the sorted pieces gives whole lines again: "b\na\n"
  // becomes "a\nb\n". Text after the last newline is dropped, so a final line must end in one to
  // be counted.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line;
  return sorted;
}

// GoogleTest builds a new fixture object for each TEST_F, so SetUp writes these input files anew
// and a test may change or overwrite them without regard to the others.
class CliConventions : public ::testing::Test {
 protected:
  // The contents matter to later checks: ten thousand equal bytes are sure to deflate well, where
  // in/a.txt has only 18 bytes, and the one .log name is there for the -x "*.log" patterns to
  // leave out.
  void SetUp() override {
    box.WriteFile("in/a.txt", "alpha alpha alpha\n");
    box.WriteFile("in/docs/b.txt", std::string(10000, 'b'));
    box.WriteFile("in/docs/c.log", "log\n");
  }
  // What a shell command prints on standard output.
  std::string Output(const std::string& command) const {
    // The parentheses make the redirections cover a whole pipeline, not just its last command. The
    // exit status and the error text are dropped here, so a command that fails shows only as
    // missing output; tests that care about the status call box.Run or box.Shell directly.
    box.Shell("(" + command + ") >.shell-out 2>/dev/null");
    return box.ReadFile(".shell-out");
  }
  // kolvane's program, quoted for the shell.
  std::string K() const { return ShellQuote(ProgramPath()); }
  // The entry names kolvane lists for `archive` with `arguments`, one a line, in order.
  std::string Listed(const std::string& archive, const std::string& arguments = "") const {
    return Output(K() + " list " + archive + " " + arguments +
                  " --json | python3 -c 'import json,sys\n"
                  "for e in json.load(sys.stdin)[\"entries\"]: print(e[\"name\"])'");
  }
  // The names Python's zipfile reads from `archive`, one a line, in order.
  std::string PythonNames(const std::string& archive) const {
    // A reader independent of kolvane: it shows what is really in the directory, duplicates
    // included, even if kolvane's own list were to hide them.
    return Output("python3 -c 'import zipfile,sys\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): "
                  "print(n)' " + archive);
  }
  CliSandbox box;
};

// ---- add replaces, cat and remove take every entry of a name -------------------------------

TEST_F(CliConventions, AddReplacesTheEntryOfTheSameNameAsZipDoes) {
  ASSERT_EQ(box.Run({"create", "k.zip", "in/a.txt", "-q"}).status, 0);
  box.WriteFile("in/a.txt", "second version\n");
  ASSERT_EQ(box.Run({"add", "k.zip", "in/a.txt", "in/docs", "-q"}).status, 0);
  // The exact list is the point: had add appended instead of replacing, in/a.txt would be named
  // twice.
  EXPECT_EQ(PythonNames("k.zip"), "in/a.txt\nin/docs/b.txt\nin/docs/c.log\n");
  EXPECT_EQ(box.Run({"cat", "k.zip", "in/a.txt"}).out, "second version\n");
  EXPECT_EQ(box.Run({"test", "k.zip", "-q"}).status, 0);
  if (HasPeer("zip")) {
    box.WriteFile("in/a.txt", "first\n");
    ASSERT_EQ(box.Shell("zip -q z.zip in/a.txt && echo second version > in/a.txt && "
                        "zip -q z.zip in/a.txt"), 0);
    EXPECT_EQ(PythonNames("z.zip"), "in/a.txt\n");
  }
}

// A name given once on the command line stands for all entries that bear exactly that name, and
// case counts.
TEST_F(CliConventions, CatAndRemoveTakeEachEntryOfADuplicatedNameOnce) {
  // Written by another tool: two entries of one name and one that differs only in case.
  box.WriteFile("dup.zip", testing::BuildRawZip({RawEntry("a.txt", "one\n"),
                                                 RawEntry("A.txt", "upper\n"),
                                                 RawEntry("a.txt", "two\n")}));
  RunResult cat = box.Run({"cat", "dup.zip", "a.txt"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  // Both entries come out, in archive order and with nothing between them, although A.txt lies
  // between them in the file.
  EXPECT_EQ(cat.out, "one\ntwo\n");
  EXPECT_EQ(box.Run({"cat", "dup.zip", "A.txt"}).out, "upper\n");

  ASSERT_EQ(box.Run({"remove", "dup.zip", "a.txt", "-q"}).status, 0);
  // One remove takes both a.txt entries; the entry that differs only in case has to survive with
  // its data readable, which the next check confirms.
  EXPECT_EQ(PythonNames("dup.zip"), "A.txt\n");
  EXPECT_EQ(box.Run({"cat", "dup.zip", "A.txt"}).out, "upper\n");
}

// ---- going on after failures, with the cause ------------------------------------------------

TEST_F(CliConventions, CreateGoesOnAfterAMissingFileAndExitsOne) {
  RunResult created = box.Run({"create", "m.zip", "in/a.txt", "nosuchfile", "in/docs/c.log", "-q"});
  EXPECT_EQ(created.status, 1);
  // The whole of standard error is compared, so -q must not silence the cause, and nothing else
  // may be printed.
  EXPECT_EQ(created.err, "kolvane: nosuchfile: no such file\n");
  EXPECT_EQ(PythonNames("m.zip"), "in/a.txt\nin/docs/c.log\n");
  if (HasPeer("zip")) {  // zip warns, goes on, and (unlike kolvane) exits 0
    box.Shell("zip -q z.zip in/a.txt nosuchfile in/docs/c.log 2>/dev/null");
    EXPECT_EQ(PythonNames("z.zip"), PythonNames("m.zip"));
  }
}

TEST_F(CliConventions, ExtractAndTestGoOnAfterADamagedEntry) {
  testing::RawZip zip = testing::BuildRawZipParts(
      {RawEntry("first.txt", "first\n"), RawEntry("bad.txt", "damaged\n"),
       RawEntry("last.txt", "last\n")},
      {});
  zip.bytes[zip.localOffsets[1] + 30 + 7] ^= 0x20;  // one byte of bad.txt's data
  box.WriteFile("d.zip", zip.bytes);
  const std::string damage = "kolvane: bad.txt: damaged at offset " +
                             std::to_string(zip.localOffsets[1]) + ": CRC-32 differs or data cut short (-105)\n";

  RunResult extracted = box.Run({"extract", "d.zip", "-d", "out", "-q"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(extracted.err, damage + "kolvane: 1 entry failed\n");
  EXPECT_EQ(box.ReadFile("out/first.txt"), "first\n");
  EXPECT_EQ(box.ReadFile("out/last.txt"), "last\n");

  RunResult tested = box.Run({"test", "d.zip"});
  EXPECT_EQ(tested.status, 1);
  EXPECT_NE(tested.out.find("OK  last.txt"), std::string::npos) << tested.out;
  if (HasPeer("unzip")) {  // unzip also extracts the good entries around the damaged one
    box.Shell("unzip -qo d.zip -d peer 2>/dev/null");
    EXPECT_EQ(box.ReadFile("peer/last.txt"), "last\n");
  }

  // A local header unlike its central record is named as the cause, and makes no file.
  testing::RawZip header = testing::BuildRawZipParts({RawEntry("h.txt", "header\n")}, {});
  header.bytes[header.localOffsets[0] + 14] ^= 1;  // the local CRC-32
  box.WriteFile("h.zip", header.bytes);
  RunResult mismatched = box.Run({"extract", "h.zip", "-d", "out", "-q"});
  EXPECT_EQ(mismatched.err, "kolvane: h.txt: damaged at offset 0: local header unreadable or "
                            "unlike the directory's record (-102)\n"
                            "kolvane: 1 entry failed\n");
  EXPECT_FALSE(box.Exists("out/h.txt"));
}

TEST_F(CliConventions, AnArchiveThatCannotBeOpenedIsReportedWithItsCause) {
  testing::RawZip zip = testing::BuildRawZipParts({RawEntry("a.txt", "a"), RawEntry("b.txt", "b")}, {});
  std::string badRecord = zip.bytes;
  badRecord[zip.centralOffsets[1]] = 'X';  // the second central record's signature
  box.WriteFile("record.zip", badRecord);
  box.WriteFile("garbage.zip", std::string(300, 'g'));
  box.WriteFile("cut.zip", zip.bytes.substr(0, zip.bytes.size() - 10));
  box.Shell("mkdir folder.zip");
  // Parts of split archives: an end record on the third disk, a ZIP64 locator that counts
  // three disks, a first part (no end record) behind its marker.
  const std::string split = ", which cannot be read: join them into one archive first "
                            "(zip -s 0 ARCHIVE --out WHOLE)";
  std::string lastPart = zip.bytes;
  lastPart[zip.endRecordOffset + 4] = 2;  // this disk
  lastPart[zip.endRecordOffset + 6] = 2;  // the disk where the directory starts
  box.WriteFile("last.zip", lastPart);
  // The locator counts only with its ZIP64 end record (56 bytes, on the third disk) in front.
  std::string zip64End("PK\x06\x06", 4);
  zip64End += std::string("\x2c\0\0\0\0\0\0\0\x2d\0\x2d\0\x02\0\0\0\x02\0\0\0", 20);
  zip64End += std::string(32, '\0');  // counts, size and offset: not read for a split part
  std::string locator("PK\x06\x07\x02\0\0\0\0\0\0\0\0\0\0\0\x03\0\0\0", 20);
  testing::Patch32(locator, 8, zip.endRecordOffset);
  box.WriteFile("locator.zip", zip.bytes.substr(0, zip.endRecordOffset) + zip64End + locator +
                                   zip.bytes.substr(zip.endRecordOffset));
  box.WriteFile("first.zip", "PK\x07\x08" + zip.bytes.substr(0, zip.endRecordOffset));
  struct Case {
    const char* archive;
    std::string cause;
  } cases[] = {
      {"missing.zip", "no such file"},
      {"garbage.zip", "not a ZIP archive"},
      {"cut.zip", "not a ZIP archive"},
      {"record.zip", "damaged at offset " + std::to_string(zip.centralOffsets[1])},
      {"folder.zip", "is a folder"},
      {"last.zip", "split into 3 parts" + split},
      {"locator.zip", "split into 3 parts" + split},
      {"first.zip", "one part of a split archive" + split},
  };
  for (const Case& c : cases) {
    for (const char* command : {"list", "test", "extract", "remove"}) {
      RunResult result = box.Run({command, c.archive, "*", "-q"});
      EXPECT_EQ(result.status, 1) << command << " " << c.archive;
      EXPECT_EQ(result.err, "kolvane: Couldn't open ZIP " + std::string(c.archive) + ": " + c.cause + " (53)\n")
          << command;
    }
  }
  if (Output("id -u") != "0\n") {  // permissions do not stop root
    box.WriteFile("locked.zip", zip.bytes);
    box.Shell("chmod 000 locked.zip");
    EXPECT_EQ(box.Run({"list", "locked.zip"}).err,
              "kolvane: Couldn't open ZIP locked.zip: permission denied (53)\n");
  }
}

// ---- existing files on extract --------------------------------------------------------------

TEST_F(CliConventions, ExtractKeepsOrOverwritesExistingFilesAsUnzipDoes) {
  ASSERT_EQ(box.Run({"create", "k.zip", "in/a.txt", "-q"}).status, 0);
  struct Case {
    std::vector<std::string> options;
    const char* unzipOption;  // nullptr: no peer run
    std::string after;
    std::string err;
  } cases[] = {
      {{"-o"}, "-o", "alpha alpha alpha\n", ""},
      {{"-n"}, "-n", "mine\n", ""},
      {{}, nullptr, "mine\n",
       "kolvane: " + box.folder() + "/out/in/a.txt exists and was kept (no terminal to ask; "
       "-o overwrites, -n keeps without asking)\n"},
  };
  for (const Case& c : cases) {
    box.WriteFile("out/in/a.txt", "mine\n");
    box.Shell("chmod 444 out/in/a.txt");  // a read-only file is replaced too, with -o
    std::vector<std::string> arguments = {"extract", "k.zip", "-d", "out", "-q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    RunResult result = box.Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(box.ReadFile("out/in/a.txt"), c.after) << c.options.size();
    if (c.unzipOption && HasPeer("unzip")) {
      box.WriteFile("peer/in/a.txt", "mine\n");
      box.Shell(std::string("unzip -q ") + c.unzipOption + " k.zip -d peer");
      EXPECT_EQ(box.ReadFile("peer/in/a.txt"), c.after) << c.unzipOption;
    }
    box.Shell("chmod 644 out/in/a.txt");
  }
  // A file where the entry needs a folder: the system's words for the error.
  box.WriteFile("blocked/in", "a file\n");
  EXPECT_EQ(box.Run({"extract", "k.zip", "-d", "blocked", "-o", "-q"}).err,
            "kolvane: in/a.txt: Couldn't open output file!(error 20: Not a directory) (32005)\n"
            "kolvane: 1 entry failed\n");
}

// Runs a shell command line on a new pseudo-terminal and types each line when the program
// asks: when what it wrote since the last answer ends in a prompt's ": ". Everything it wrote
// goes to .terminal; the exit status is the command's (3 when a prompt did not come).
constexpr const char* TerminalDriver = R"(
import fcntl, os, select, subprocess, sys, termios, time
master, slave = os.openpty()
def take_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
child = subprocess.Popen(['sh', '-c', sys.argv[1]], stdin=slave, stdout=slave, stderr=slave,
                         preexec_fn=take_terminal)
os.close(slave)
everything = b''
def read_until(done, seconds):
    global everything
    seen, deadline = b'', time.time() + seconds
    while not done(seen) and time.time() < deadline:
        if select.select([master], [], [], 0.1)[0]:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            seen += data
            everything += data
    return done(seen)
status = None
for line in sys.argv[2:]:
    if not read_until(lambda seen: seen.endswith(b': '), 20):
        child.kill(); status = 3
        break
    os.write(master, line.encode() + b'\n')
read_until(lambda seen: child.poll() is not None, 20)
read_until(lambda seen: False, 0.2)
if status is None:
    try:
        status = child.wait(timeout=5)
    except subprocess.TimeoutExpired:
        child.kill(); status = 3
open('.terminal', 'wb').write(everything)
sys.exit(status)
)";

int OnTerminal(const CliSandbox& box, const std::string& command,
               const std::vector<std::string>& lines) {
  box.WriteFile(".terminal-driver.py", TerminalDriver);
  std::string typed;
  for (const std::string& line : lines) typed += " " + ShellQuote(line);
  return box.Shell("python3 .terminal-driver.py " + ShellQuote(command) + typed);
}

TEST_F(CliConventions, ExtractAsksOnATerminalAndRenames) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(box.Run({"create", "k.zip", "in/a.txt", "in/docs/c.log", "-q"}).status, 0);
  box.WriteFile("in/a.txt", "mine\n");
  box.WriteFile("in/docs/c.log", "mine too\n");
  // [r]ename the first to a new name, [n]o for the second.
  ASSERT_EQ(OnTerminal(box, K() + " extract k.zip -q", {"r", "renamed.txt", "n"}), 0);
  EXPECT_EQ(box.ReadFile("in/renamed.txt"), "alpha alpha alpha\n");
  EXPECT_EQ(box.ReadFile("in/a.txt"), "mine\n");
  EXPECT_EQ(box.ReadFile("in/docs/c.log"), "mine too\n");
  EXPECT_NE(box.ReadFile(".terminal").find("[y]es, [n]o, [A]ll, [N]one, [r]ename"), std::string::npos);
  // [A]ll replaces this file and every one after it without asking again.
  ASSERT_EQ(OnTerminal(box, K() + " extract k.zip -q", {"A"}), 0);
  EXPECT_EQ(box.ReadFile("in/a.txt"), "alpha alpha alpha\n");
  EXPECT_EQ(box.ReadFile("in/docs/c.log"), "log\n");
}

TEST_F(CliConventions, PasswordIsAskedTwiceWhenItEncrypts) {
  if (!HasPeer("python3")) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(OnTerminal(box, K() + " create e.zip in/a.txt -p -q", {"one", "other"}), 1);
  EXPECT_NE(box.ReadFile(".terminal").find("the passwords differ"), std::string::npos);
  EXPECT_FALSE(box.Exists("e.zip"));
  ASSERT_EQ(OnTerminal(box, K() + " add e.zip in/a.txt -p -q", {"s3cret", "s3cret"}), 0);
  if (HasPeer("unzip")) {
    EXPECT_EQ(box.Shell("unzip -tq -P s3cret e.zip >/dev/null"), 0);
  }
}

// ---- options from habit ---------------------------------------------------------------------

TEST_F(CliConventions, ExcludeUpdateFreshenAndPatternsOnEveryCommand) {
  box.WriteFile("in/old.txt", "old\n");
  // Both files get an old date before they are archived. in/old.txt is rewritten later and so
  // becomes newer than its entry, while in/a.txt keeps the date and is not due for an update.
  box.Shell("touch -d '2001-01-01' in/old.txt in/a.txt");
  // -r is taken without changing anything that is checked: other tests here give a folder without
  // it and get the files below it as well.
  ASSERT_EQ(box.Run({"create", "k.zip", "in", "-x", "*.log", "-r", "-q"}).status, 0);
  EXPECT_EQ(Listed("k.zip"), "in/a.txt\nin/docs/b.txt\nin/old.txt\n");
  if (HasPeer("zip")) {
    box.Shell("zip -qrD z.zip in -x '*.log'");  // -D: no folder entries, as none are empty
    // zip stores files in the order in which it meets them on disk, so only the sets of names can
    // be compared.
    EXPECT_EQ(SortedLines(PythonNames("z.zip")), SortedLines(Listed("k.zip")));
  }
  // -f replaces only what is newer on disk; -u also adds what is new.
  box.WriteFile("in/old.txt", "new content\n");
  box.WriteFile("in/new.txt", "brand new\n");
  // The folder now also holds in/new.txt and in/docs/c.log, which the archive lacks; -f has to
  // pass over both and replace in/old.txt alone.
  ASSERT_EQ(box.Run({"add", "k.zip", "in", "-f", "-q"}).status, 0);
  EXPECT_EQ(box.Run({"cat", "k.zip", "in/old.txt"}).out, "new content\n");
  EXPECT_EQ(Listed("k.zip", "'in/new*'"), "");
  // Without the exclusion -u would add in/docs/c.log, which was left out when the archive was made
  // and so counts as new.
  ASSERT_EQ(box.Run({"add", "k.zip", "in", "-u", "-x", "*.log", "-q"}).status, 0);
  EXPECT_EQ(Listed("k.zip"), "in/a.txt\nin/docs/b.txt\nin/old.txt\nin/new.txt\n");

  EXPECT_EQ(Listed("k.zip", "'in/*.txt' -x 'in/docs/*'"), "in/a.txt\nin/old.txt\nin/new.txt\n");
  RunResult tested = box.Run({"test", "k.zip", "in/*", "-x", "*/b.txt"});
  EXPECT_EQ(tested.out, "OK  in/a.txt\nOK  in/old.txt\nOK  in/new.txt\n3 entries tested, no errors\n");
  ASSERT_EQ(box.Run({"extract", "k.zip", "-d", "out", "-x", "*/docs/*", "-q"}).status, 0);
  EXPECT_TRUE(box.Exists("out/in/a.txt"));
  // The folder itself must be missing, not just its file: an excluded entry may not leave an empty
  // folder behind.
  EXPECT_FALSE(box.Exists("out/in/docs"));
  ASSERT_EQ(box.Run({"remove", "k.zip", "*/old.txt", "*/new.txt", "-q"}).status, 0);
  EXPECT_EQ(PythonNames("k.zip"), "in/a.txt\nin/docs/b.txt\n");
}

TEST_F(CliConventions, LevelsJunkPathsAndAddToAMissingArchive) {
  // new.zip does not exist yet, so add creates it. -j drops in/docs/ from the name, and -0 stores
  // data that would deflate very well, which makes the method a real test of the option.
  ASSERT_EQ(box.Run({"add", "new.zip", "in/docs/b.txt", "-j", "-0", "-q"}).status, 0);
  box.WriteFile("in/long.txt", std::string(5000, 'a'));
  // "-9q" is two short options written as one word, the way users of zip type them.
  ASSERT_EQ(box.Run({"add", "new.zip", "in/long.txt", "-9q"}).status, 0);
  // compress_type is the ZIP method number, 0 for stored and 8 for deflated, so each entry shows
  // that the level of its own add was used.
  EXPECT_EQ(Output("python3 -c 'import zipfile\nfor i in zipfile.ZipFile(\"new.zip\").infolist(): "
                   "print(i.filename, i.compress_type)'"),
            "b.txt 0\nin/long.txt 8\n");
  ASSERT_EQ(box.Run({"extract", "new.zip", "-j", "-d", "flat", "-q"}).status, 0);
  EXPECT_EQ(box.ReadFile("flat/long.txt"), std::string(5000, 'a'));
  if (HasPeer("unzip")) {
    box.Shell("unzip -qj new.zip -d peer");
    EXPECT_TRUE(box.Exists("peer/long.txt") && box.Exists("peer/b.txt"));
  }

  // Two files that -j gives one name: the second is refused by name, as zip refuses them;
  // one file named by two PATHs goes in once.
  box.WriteFile("in/other/b.txt", "other b\n");
  // The paths are taken in order. in/docs/b.txt goes in as b.txt, in/other/b.txt is another file
  // for that name and is refused, and in/docs then brings b.txt again, which is the same file and
  // no error, and c.log. The refusal makes the status 1, but the archive is still written with the
  // other files.
  RunResult junked = box.Run({"create", "j.zip", "in/docs/b.txt", "in/other", "in/docs", "-j", "-q"});
  EXPECT_EQ(junked.status, 1);
  EXPECT_EQ(junked.err, "kolvane: in/other/b.txt: another file went in as b.txt already "
                        "(in/docs/b.txt)\n");
  EXPECT_EQ(PythonNames("j.zip"), "b.txt\nc.log\n");
  if (HasPeer("zip")) {
    EXPECT_NE(box.Shell("zip -qj z.zip in/docs/b.txt in/other/b.txt 2>/dev/null"), 0);
  }
}

TEST_F(CliConventions, StandardInputAndOutputAsTheArchive) {
  // Into a pipe the archive is streamed: each entry's sizes follow its data in a descriptor.
  ASSERT_EQ(box.Shell(K() + " create - in -q | cat > piped.zip"), 0);
  // Bit 3 of the flags (value 8) says that the sizes and the CRC-32 follow the data, which is what
  // a writer needs that cannot go back to fill in the header. The status seen above was that of
  // cat, so this list is also the proof that kolvane wrote a complete archive.
  EXPECT_EQ(Output("python3 -c 'import zipfile\nfor i in zipfile.ZipFile(\"piped.zip\").infolist(): "
                   "print(i.filename, i.flag_bits & 8)'"),
            "in/a.txt 8\nin/docs/b.txt 8\nin/docs/c.log 8\n");
  // Here standard output is a file and not a pipe, and the same command has to give a readable
  // archive there as well.
  ASSERT_EQ(box.Shell(K() + " create - in -q > redirected.zip"), 0);
  EXPECT_EQ(PythonNames("redirected.zip"), "in/a.txt\nin/docs/b.txt\nin/docs/c.log\n");
  if (HasPeer("script")) {  // never onto a terminal
    // script -e passes on kolvane's status, and 2 is the status for wrong usage, the same that an
    // unknown command gets.
    EXPECT_EQ(box.Shell("script -qec " + ShellQuote(K() + " create - in -q") + " /dev/null >.tty"), 2);
  }
  // A ZIP archive's directory is at its end and a pipe cannot seek, so "-" as input is tried both
  // from a pipe and, for extract below, from a redirected file.
  EXPECT_EQ(Output("cat piped.zip | " + K() + " cat - in/a.txt"), "alpha alpha alpha\n");
  EXPECT_EQ(box.Shell("cat piped.zip | " + K() + " test - -q"), 0);
  EXPECT_EQ(box.Shell(K() + " extract - -d out -q < piped.zip"), 0);
  EXPECT_EQ(box.ReadFile("out/in/docs/c.log"), "log\n");
  if (HasPeer("bsdtar")) {  // bsdtar reads a streamed ZIP archive from standard input too
    EXPECT_EQ(Output(K() + " create - in -q | bsdtar -xOf - in/a.txt"), "alpha alpha alpha\n");
  }
  if (HasPeer("unzip")) {
    EXPECT_EQ(box.Shell("unzip -tq piped.zip >/dev/null"), 0);
  }
}

TEST_F(CliConventions, EmptyFoldersGetEntriesUnlessDIsGiven) {
  box.Shell("mkdir -p in/empty in/docs/none");
  ASSERT_EQ(box.Run({"create", "k.zip", "in", "-q"}).status, 0);
  EXPECT_EQ(Listed("k.zip", "'*/'"), "in/docs/none/\nin/empty/\n");
  ASSERT_EQ(box.Run({"extract", "k.zip", "-d", "out", "-q"}).status, 0);
  EXPECT_EQ(box.Shell("test -d out/in/empty && test -d out/in/docs/none"), 0);
  ASSERT_EQ(box.Run({"create", "d.zip", "in", "-D", "-q"}).status, 0);
  EXPECT_EQ(Listed("d.zip", "'*/'"), "");
  if (HasPeer("zip")) {  // zip stores the empty folders as well (and, unlike kolvane, all others)
    box.Shell("zip -qr z.zip in");
    EXPECT_NE(PythonNames("z.zip").find("in/empty/\n"), std::string::npos);
  }
}

TEST_F(CliConventions, DataThatDeflateWouldEnlargeIsStored) {
  box.Shell("head -c 50000 /dev/urandom > in/random.bin");
  ASSERT_EQ(box.Run({"create", "k.zip", "in/random.bin", "in/docs/b.txt", "-q"}).status, 0);
  // Giving both -p and --password-file is refused as wrong usage. The list of entries below also
  // shows that nothing was added: in/a.txt is not in it.
  ASSERT_EQ(box.Run({"add", "k.zip", "in/a.txt", "-q", "-p", "--password-file", "/dev/null"})
                .status, 2);  // (one password source only)
  // Prints the name, the method and whether the stored data is no larger than the file. The
  // command ends in a space so that the archive's name can be appended.
  const std::string methods =
      "python3 -c 'import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
      "print(i.filename, i.compress_type, i.compress_size <= i.file_size)' ";
  // Random bytes cannot be deflated to fewer, so they have method 0, while the repeated b's have
  // method 8; the choice is made for each entry, not once for the archive.
  EXPECT_EQ(Output(methods + "k.zip"), "in/random.bin 0 True\nin/docs/b.txt 8 True\n");
  EXPECT_EQ(box.Run({"test", "k.zip", "-q"}).status, 0);
  if (HasPeer("7zz")) {
    box.Shell("7zz a -tzip z.zip in/random.bin in/docs/b.txt >/dev/null");
    EXPECT_EQ(SortedLines(Output(methods + "z.zip")), SortedLines(Output(methods + "k.zip")));
  }
  // So is a link's short target, with a password too.
  box.Shell("ln -s docs/b.txt in/link");
  // The target "docs/b.txt" is 10 bytes, too few for deflate to gain anything. With the password,
  // 12 bytes of encryption header come before it: 22 is more than 10, so the size check prints
  // False although the method is still 0.
  box.WriteFile("pw", "secret\n");
  ASSERT_EQ(box.Run({"create", "l.zip", "in/link", "-y", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"create", "p.zip", "in/link", "-y", "-q", "--password-file", "pw"}).status, 0);
  EXPECT_EQ(Output(methods + "l.zip"), "in/link 0 True\n");
  EXPECT_EQ(Output(methods + "p.zip"), "in/link 0 False\n");  // (its 12-byte header)
  EXPECT_EQ(box.Run({"test", "p.zip", "-q", "--password-file", "pw"}).status, 0);
  if (HasPeer("zip")) {
    box.Shell("zip -qy z.zip in/link");
    EXPECT_NE(Output(methods + "z.zip").find("in/link 0 True\n"), std::string::npos);
  }
}

// ---- patterns -------------------------------------------------------------------------------

TEST_F(CliConventions, PatternsMatchWholeNamesAsUnzipDoes) {
  // The names are chosen to trip a loose matcher: a.txt.bak only contains ".txt", README.TXT
  // differs in case, and the two below docs/ differ in depth.
  box.WriteFile("p.zip", testing::BuildRawZip({RawEntry("a.txt", "1"), RawEntry("a.txt.bak", "2"),
                                               RawEntry("a.b.txt", "3"), RawEntry("README.TXT", "4"),
                                               RawEntry("docs/x.txt", "5"),
                                               RawEntry("docs/deep/y.txt", "6")}));
  struct Case {
    const char* pattern;
    const char* options;
    const char* names;
  } cases[] = {
      {"*.txt", "", "a.txt a.b.txt docs/x.txt docs/deep/y.txt"},
      {"*.txt", "-W", "a.txt a.b.txt"},
      {"docs/*", "", "docs/x.txt docs/deep/y.txt"},
      {"docs/*", "-W", "docs/x.txt"},
      {"docs/**", "-W", "docs/x.txt docs/deep/y.txt"},
      {"*.TXT", "", "README.TXT"},
      {"*.TXT", "-C", "a.txt a.b.txt README.TXT docs/x.txt docs/deep/y.txt"},
      {"a.?xt", "", "a.txt"},
      {"[ab].*", "", "a.txt a.txt.bak a.b.txt"},
      {"[!a]*", "", "README.TXT docs/x.txt docs/deep/y.txt"},
      {"a.txt", "", "a.txt"},
  };
  for (const Case& c : cases) {
    std::string names = Listed("p.zip", ShellQuote(c.pattern) + " " + c.options);
    // Newlines become spaces to match the table's form. The last name keeps its separator, which
    // is why a space is added to the expected text.
    for (char& ch : names) ch = ch == '\n' ? ' ' : ch;
    EXPECT_EQ(names, std::string(c.names) + " ") << c.pattern << " " << c.options;
    if (HasPeer("unzip") && std::string(c.pattern) != "docs/**") {
      // awk skips unzip's three heading lines and takes rows of exactly four fields: size, date,
      // time and name. The total at the end has three fields and drops out. This works only as
      // long as no name holds a space.
      std::string peer = Output("unzip -l " + std::string(c.options) + " p.zip " +
                                ShellQuote(c.pattern) + " | awk 'NR>3 && NF==4 {printf \"%s \", $4}'");
      EXPECT_EQ(peer, names) << "unzip " << c.pattern << " " << c.options;
    }
  }
  // Many stars against a long name cost no more than the name's length times the pattern's.
  box.WriteFile("long.zip", testing::BuildRawZip({RawEntry(std::string(3000, 'a'), "x")}));
  // The name has no b, so the pattern must fail. A matcher that retried every way of sharing the
  // a's among the stars would hardly ever finish. Status 1 says that nothing matched.
  EXPECT_EQ(box.Run({"list", "long.zip", "*a*a*a*a*a*a*a*a*a*a*b", "-q"}).status, 1);
}

// ---- names ----------------------------------------------------------------------------------

TEST_F(CliConventions, NamesWithoutTheUtf8FlagAreCodePage437) {
  const std::string dosName = "caf\x82/\x80" "a.txt";  // café/Ça.txt as DOS wrote it
  const std::string badUtf8 = "bad\xff.txt";            // flagged UTF-8, but is not
  box.WriteFile("dos.zip", testing::BuildRawZip({RawEntry(dosName, "dos\n")}));
  box.WriteFile("flagged.zip", testing::BuildRawZip({RawEntry(badUtf8, "bad\n", 0x2ACF73CA, 0x0800)}));
  RunResult listed = box.Run({"list", "dos.zip", "--json"});
  ASSERT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("\"name\": \"caf\xc3\xa9/\xc3\x87" "a.txt\", \"name_bytes\": \"636166822f80612e747874\""),
            std::string::npos) << listed.out;
  EXPECT_NE(box.Run({"list", "flagged.zip", "--json"}).out.find(
                "\"name\": \"bad\xef\xbf\xbd.txt\", \"name_bytes\": \"626164ff2e747874\""),
            std::string::npos);
  // The whole output is valid UTF-8 JSON, and the decoded name is Python's.
  box.WriteFile("l.json", listed.out);
  EXPECT_EQ(Output("python3 -c 'import json,zipfile\n"
                   "n=json.load(open(\"l.json\",encoding=\"utf-8\",errors=\"strict\"))[\"entries\"][0][\"name\"]\n"
                   "print(n==zipfile.ZipFile(\"dos.zip\").namelist()[0])'"),
            "True\n");

  // Shown decoded, but written under the stored bytes, as bsdtar and 7zz write them.
  ASSERT_EQ(box.Run({"extract", "dos.zip", "-d", "out", "-q"}).status, 0);
  EXPECT_EQ(box.ReadFile("out/" + dosName), "dos\n");
  ASSERT_EQ(box.Run({"extract", "flagged.zip", "-d", "out", "-q"}).status, 0);
  EXPECT_EQ(box.ReadFile("out/" + badUtf8), "bad\n");
  EXPECT_EQ(box.Run({"cat", "dos.zip", "caf\xc3\xa9/*"}).out, "dos\n");
  // A rewrite keeps the stored bytes as they were.
  ASSERT_EQ(box.Run({"add", "dos.zip", "in/a.txt", "-q"}).status, 0);
  EXPECT_NE(box.ReadFile("dos.zip").find(dosName), std::string::npos);
  ASSERT_EQ(box.Run({"add", "flagged.zip", "in/a.txt", "-q"}).status, 0);
  EXPECT_NE(box.ReadFile("flagged.zip").find(badUtf8), std::string::npos);
}

// A file whose name is not UTF-8 comes back under the same bytes, from kolvane's archive and
// from zip's, and the peers restore the same bytes from kolvane's archive.
TEST_F(CliConventions, AFileNameThatIsNotUtf8ComesBackUnderItsOwnBytes) {
  const std::string legacy = "raw/l\xe9gacy.txt";  // Latin-1, as an older system named it
  box.WriteFile(legacy, "old\n");
  ASSERT_EQ(box.Run({"create", "raw.zip", "raw", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"extract", "raw.zip", "-d", "x", "-q"}).status, 0);
  EXPECT_EQ(Output("cd x/raw && ls"), "l\xe9gacy.txt\n");
  EXPECT_EQ(box.ReadFile("x/" + legacy), "old\n");
  // -j writes the last part of the stored bytes.
  ASSERT_EQ(box.Run({"extract", "raw.zip", "-d", "j", "-j", "-q"}).status, 0);
  EXPECT_EQ(Output("cd j && ls"), "l\xe9gacy.txt\n");
  const struct {
    const char* peer;
    const char* extract;  // run in an empty folder "p"
  } peers[] = {
      {"unzip", "unzip -q ../raw.zip"},
      {"bsdtar", "bsdtar -xf ../raw.zip"},
      {"7zz", "7zz x ../raw.zip >/dev/null"},
  };
  for (const auto& one : peers) {
    SCOPED_TRACE(one.peer);
    if (!HasPeer(one.peer)) {
      std::printf("[  SKIPPED ] %s is not installed\n", one.peer);
      continue;
    }
    ASSERT_EQ(box.Shell(std::string("rm -rf p && mkdir p && cd p && ") + one.extract), 0);
    EXPECT_EQ(Output("cd p/raw && ls"), "l\xe9gacy.txt\n");
  }
  if (HasPeer("zip")) {
    ASSERT_EQ(box.Shell("zip -qr z.zip raw"), 0);
    ASSERT_EQ(box.Run({"extract", "z.zip", "-d", "z", "-q"}).status, 0);
    EXPECT_EQ(box.ReadFile("z/" + legacy), "old\n");
  }
}

TEST_F(CliConventions, ABackslashInAFileNameIsPartOfTheName) {
  box.WriteFile("in/back\\slash.txt", "b\n");
  ASSERT_EQ(box.Run({"create", "k.zip", "in", "-q"}).status, 0);
  // With -j only slashes separate folders, so the name becomes back\slash.txt. If the backslash
  // counted as a separator too, it would be slash.txt. The new name differs from
  // in/back\slash.txt, so nothing is replaced and both are listed.
  ASSERT_EQ(box.Run({"add", "k.zip", "in/back\\slash.txt", "-j", "-q"}).status, 0);
  EXPECT_EQ(Listed("k.zip", "'*slash*'"), "in/back\\slash.txt\nback\\slash.txt\n");
  if (HasPeer("zip")) {
    box.Shell("zip -qr z.zip in");
    EXPECT_NE(PythonNames("z.zip").find("in/back\\slash.txt"), std::string::npos);
  }
}

// ---- JSON -----------------------------------------------------------------------------------

TEST_F(CliConventions, JsonForTestExtractAndTheDetailsOfList) {
  // The values given for ok.txt return in the last check. 0x2ACF73CA is a packed DOS date: 0x2ACF
  // is 2001-06-15 and 0x73CA is 14:30:20, its seconds stored halved as 10. The upper half of
  // 0x81A40000, 0x81A4, is octal 100644. In TZ=CET-1 the POSIX sign runs the other way, so it
  // means one hour east of UTC, and without a rule for summer time June is +01:00 too.
  testing::RawZip zip = testing::BuildRawZipParts(
      {RawEntry("ok.txt", "fine\n", 0x2ACF73CA, 0, 0x81A40000), RawEntry("bad.txt", "damaged\n")},
      {});
  zip.bytes[zip.localOffsets[1] + 30 + 7] ^= 0x20;
  box.WriteFile("j.zip", zip.bytes);
  // The last column is True when "error" is null, so each line shows that an error is given for a
  // failed entry and for no other.
  const std::string check =
      "python3 -c 'import json,sys\nd=json.load(sys.stdin)\n"
      "for e in d[\"entries\"]: print(e[\"name\"], e[\"result\"], e[\"error\"] is None)'";
  EXPECT_EQ(Output(K() + " test j.zip --json | " + check), "ok.txt ok True\nbad.txt failed False\n");
  EXPECT_EQ(Output(K() + " extract j.zip -d out --json | " + check),
            "ok.txt ok True\nbad.txt failed False\n");
  box.WriteFile("kept/ok.txt", "mine\n");
  // An entry left alone because of -n is "skipped" and has no error, which sets it apart from the
  // damaged one in the same run.
  EXPECT_EQ(Output(K() + " extract j.zip -d kept -n --json | " + check),
            "ok.txt skipped True\nbad.txt failed False\n");

  // crc32 and method as stored, the Unix mode of an entry made on Unix, and the date with its
  // offset from UTC in the zone of the process.
  EXPECT_EQ(Output("TZ=CET-1 " + K() + " list j.zip --json | python3 -c 'import json,sys,zipfile\n"
                   "e=json.load(sys.stdin)[\"entries\"][0]; i=zipfile.ZipFile(\"j.zip\").infolist()[0]\n"
                   "print(e[\"crc32\"]==i.CRC, e[\"method\"], e[\"mode\"], e[\"date\"])'"),
            "True 0 100644 2001-06-15T14:30:20+01:00\n");
}

// ---- help, man page and completion ----------------------------------------------------------

TEST_F(CliConventions, EveryCommandHasItsOwnHelpWithAnExample) {
  for (const char* command : {"list", "create", "add", "extract", "test", "remove", "cat", "sfx"}) {
    RunResult help = box.Run({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    // rfind with position 0 can match only at the start, so this tests that the help begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind(std::string("usage: kolvane ") + command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("example:\n  kolvane " + std::string(command)), std::string::npos)
        << help.out;
  }
  // --help does not rescue an unknown command: it is still wrong usage, with status 2.
  RunResult unknown = box.Run({"frobnicate", "--help"});
  EXPECT_EQ(unknown.status, 2);
}

// The long options that a command's --help names, each with whether it takes a value (an
// upper-case word after it, as in "--level N").
std::vector<std::pair<std::string, bool>> LongOptions(const std::string& help) {
  std::vector<std::pair<std::string, bool>> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    // An option runs as far as lower-case letters and hyphens go. In "--level N" it ends at the
    // space, and the upper-case N behind that space marks it as taking a value.
    size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    std::string option = help.substr(at, end - at);
    bool takesValue = end + 1 < help.size() && help[end] == ' ' && help[end + 1] >= 'A' &&
                      help[end + 1] <= 'Z';
    // An option that the help names again, as in its example, is kept once, and its first mention
    // decides whether it takes a value.
    bool known = false;
    for (const auto& seen : options) known = known || seen.first == option;
    // A bare "--" is two characters long and no option, so it is left out.
    if (option.size() > 2 && !known) options.emplace_back(option, takesValue);
  }
  return options;
}

TEST_F(CliConventions, ManPageAndCompletionOfferEveryOptionOfEveryCommand) {
  const std::string manPage = Output("cat " + ShellQuote(std::string(KOLVANE_BINARY_DIR) + "/kolvane.1"));
  const std::string completion = std::string(KOLVANE_SOURCE_DIR) + "/src/cli/completion/kolvane.bash";
  if (manPage.empty()) GTEST_SKIP() << "the manual page was not built (no scdoc)";
  EXPECT_EQ(manPage.rfind(".", 0), 0u);  // roff
  EXPECT_NE(manPage.find(".TH \"kolvane\" \"1\""), std::string::npos);
  for (const char* command : {"list", "create", "add", "extract", "test", "remove", "cat"}) {
    EXPECT_NE(manPage.find(std::string("\\fB") + command + "\\fR"), std::string::npos) << command;
    const std::string offered = Output(
        "bash -c 'source " + completion + "; COMP_WORDS=(kolvane " + command +
        " a.zip --); COMP_CWORD=3; _kolvane; printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
    for (const auto& [option, takesValue] : LongOptions(box.Run({command, "--help"}).out)) {
      EXPECT_NE(manPage.find("\\fB" + option + "\\fR"), std::string::npos) << option;
      EXPECT_NE(offered.find(option + "\n"), std::string::npos) << command << " " << option;
      // And the option is one the command takes.
      std::vector<std::string> arguments = {command, "a.zip", "x", option};
      if (option == "--encryption") {  // a method's name, and a password to encrypt with
        arguments.insert(arguments.end(), {"aes256", "--password-file", "5"});
      } else if (takesValue) {
        arguments.push_back(option == "--method" ? "deflate" : "5");
      }
      EXPECT_NE(box.Run(arguments).status, 2) << command << " " << option;
    }
    // And nothing else: what completion offers beyond the common options is in the help.
    const auto documented = LongOptions(box.Run({command, "--help"}).out);
    size_t start = 0;
    for (size_t end; (end = offered.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string option = offered.substr(start, end - start);
      if (option == "--quiet" || option == "--progress" || option == "--no-progress" ||
          option == "--help" || option == "--version")
        continue;
      bool found = false;
      for (const auto& known : documented) found = found || known.first == option;
      EXPECT_TRUE(found) << command << " is offered " << option;
    }
  }
  EXPECT_EQ(Output("bash -c 'source " + completion +
                   "; COMP_WORDS=(kolvane ex); COMP_CWORD=1; _kolvane; echo ${COMPREPLY[@]}'"),
            "extract\n");
}

// ---- small things ---------------------------------------------------------------------------

TEST_F(CliConventions, WholeCommentAndTheTestOfAnEmptyArchive) {
  const std::string comment(3000, 'c');
  box.WriteFile("c.zip", testing::BuildRawZip({RawEntry("a.txt", "a")}, comment + "END"));
  RunResult listed = box.Run({"list", "c.zip"});
  EXPECT_NE(listed.out.find("comment: " + comment + "END\n"), std::string::npos);
  EXPECT_NE(box.Run({"list", "c.zip", "--json"}).out.find(comment + "END\""), std::string::npos);

  box.WriteFile("in/only.txt", "x");
  ASSERT_EQ(box.Run({"create", "empty.zip", "in/only.txt", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"remove", "empty.zip", "in/only.txt", "-q"}).status, 0);
  RunResult tested = box.Run({"test", "empty.zip"});
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.out, "the archive is empty: no entries to test, no errors\n");
  EXPECT_EQ(Output("python3 -c 'import zipfile; print(zipfile.ZipFile(\"empty.zip\").testzip())'"),
            "None\n");
}

}  // namespace
}  // namespace kolvane::cli_test
