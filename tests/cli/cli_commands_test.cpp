// The kolvane program run as a process: output, files and exit status of each command.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

// Drives the command line end to end: a test writes input files through box, runs kolvane commands
// that build on one another's archives, and checks standard output, standard error, exit status
// and the files left behind. Steps share one sandbox folder, so their order matters; ASSERT ends a
// test when later steps depend on the result, while EXPECT records the failure and goes on.
// Statuses follow one scheme: 0 for success, 1 for work that failed, 2 for a wrong command line.
// Some archives come from kolvane itself, others are built from raw entries to get names and
// comments a plain create would not give. Where unzip is installed, it serves as a second reader.
class CliTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test and calls this before the body, so the
  // three files under in/ are there at the start of each one.
  void SetUp() override {
    box.WriteFile("in/a.txt", "alpha alpha alpha\n");
    box.WriteFile("in/docs/b.txt", std::string(10000, 'b'));
    // The explicit length keeps the embedded NULs, at which a plain C string would end. It counts
    // 4 control bytes, "binary", a NUL and "tail", 15 in all, plus the literal's own terminating
    // NUL.
    box.WriteFile("in/docs/deep/c.bin", std::string("\0\1\2\3binary\0tail", 16));
  }
  // Paths given to WriteFile, ReadFile and Exists and the relative paths in a command's arguments
  // name the same files, so a test can write "pw" and pass "pw" to kolvane.
  CliSandbox box;
};

// Sends the same three files through every stage, so a fault in create shows up in the reading
// commands too, and the final comparison is with the source files rather than with fixed text.
TEST_F(CliTest, CreateListTestExtractCatRoundTrip) {
  RunResult created = box.Run({"create", "out.zip", "in", "-z", "the archive", "-q"});
  ASSERT_EQ(created.status, 0) << created.err;

  RunResult listed = box.Run({"list", "out.zip"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const char* name : {"in/a.txt", "in/docs/b.txt", "in/docs/deep/c.bin"})
    EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
  // Only the files count: in, in/docs and in/docs/deep hold something and get no entries of their
  // own, otherwise the total would be 6.
  EXPECT_NE(listed.out.find("3 entries"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("comment: the archive"), std::string::npos);

  RunResult tested = box.Run({"test", "out.zip"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("OK  in/docs/b.txt"), std::string::npos) << tested.out;

  RunResult extracted = box.Run({"extract", "out.zip", "-d", "dest", "-q"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // Stored names keep their in/ prefix, so extraction with -d dest puts them under dest/in/.
  for (const char* name : {"a.txt", "docs/b.txt", "docs/deep/c.bin"})
    EXPECT_EQ(box.ReadFile(std::string("dest/in/") + name), box.ReadFile(std::string("in/") + name))
        << name;

  RunResult cat = box.Run({"cat", "out.zip", "in/docs/deep/c.bin"});
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, box.ReadFile("in/docs/deep/c.bin"));  // binary bytes, NULs included

  if (HasPeer("unzip")) {
    EXPECT_EQ(box.Shell("unzip -tq out.zip >/dev/null"), 0);
  }
}

// Compares the set of keys for equality, so a field added to the JSON fails this test just as a
// missing one does.
TEST_F(CliTest, ListJsonHasExactlyTheDocumentedFields) {
  ASSERT_EQ(box.Run({"create", "out.zip", "in/a.txt", "--entry-comment", "first \"one\"",
                     "-z", "top"}).status, 0);
  RunResult listed = box.Run({"list", "out.zip", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The listing goes through a file because the Python script is passed on the command line and
  // opens it by name.
  box.WriteFile("listing.json", listed.out);
  // Python checks the structure, the field set and the values.
  std::string check =
      "python3 -c 'import json,sys; d=json.load(open(\"listing.json\"));"
      "assert set(d)=={\"comment\",\"entries\"}, d; assert d[\"comment\"]==\"top\";"
      "e=d[\"entries\"]; assert len(e)==1;"
      "assert set(e[0])=={\"name\",\"size\",\"packed\",\"date\",\"attributes\",\"encrypted\",\"comment\",\"crc32\",\"method\",\"mode\"};"
      "assert e[0][\"name\"]==\"in/a.txt\" and e[0][\"size\"]==18 and e[0][\"encrypted\"] is False;"
      "assert e[0][\"comment\"]==\"first \\\"one\\\"\";"
      "import datetime; datetime.datetime.fromisoformat(e[0][\"date\"])'";
  // A failed Python assert gives a nonzero exit status, which arrives here. The expected size 18
  // is in/a.txt: three words of 5 letters, 2 spaces and the newline.
  EXPECT_EQ(box.Shell(check), 0) << listed.out;
}

TEST_F(CliTest, PasswordFromFileEncryptsAndIsRequiredToRead) {
  // The line end closes the password and is not part of it: unzip is given plain s3cret further
  // down and must accept the archive.
  box.WriteFile("pw", "s3cret\n");
  ASSERT_EQ(box.Run({"create", "sec.zip", "in/a.txt", "--password-file", "pw", "-q"}).status, 0);

  // No password is given here: listing an encrypted archive needs none, unlike testing it or
  // reading its data.
  RunResult listed = box.Run({"list", "sec.zip", "--json"});
  EXPECT_NE(listed.out.find("\"encrypted\": true"), std::string::npos) << listed.out;

  EXPECT_EQ(box.Run({"test", "sec.zip", "--password-file", "pw"}).status, 0);
  // A password left out is a failure of the work (1), not of the command line (2), and test
  // reports it on standard output beside its OK lines.
  RunResult noPassword = box.Run({"test", "sec.zip"});
  EXPECT_EQ(noPassword.status, 1);
  EXPECT_NE(noPassword.out.find("No password! (32002)"), std::string::npos) << noPassword.out;

  // The header's check byte lets a wrong password through by a 1 in 256 chance; the data's
  // CRC-32 then refuses it. Every wrong password fails, and most say why.
  int saidWrong = 0;
  for (const char* other : {"other1", "other2", "other3", "other4", "other5"}) {
    box.WriteFile("wrong", std::string(other) + "\n");
    RunResult wrong = box.Run({"cat", "sec.zip", "in/a.txt", "--password-file", "wrong"});
    EXPECT_EQ(wrong.status, 1) << other;
    // Refused at the check byte, the entry must not have written anything. In the other branch
    // decryption has begun, so the output is not checked there.
    if (wrong.err == "kolvane: in/a.txt: Wrong password! (32001)\n") {
      EXPECT_EQ(wrong.out, "") << other;
      ++saidWrong;
    } else {
      // The offset is that of the entry's local header, 0 because it is the first and only entry.
      EXPECT_NE(wrong.err.find("kolvane: in/a.txt: damaged at offset 0"), std::string::npos)
          << wrong.err;
    }
  }
  // At 1 chance in 256 each, all five passwords would get past the check byte about once in 256^5,
  // or 10^12, runs, so requiring one plain refusal does not make the test flaky.
  EXPECT_GE(saidWrong, 1);

  RunResult right = box.Run({"cat", "sec.zip", "in/a.txt", "--password-file", "pw"});
  EXPECT_EQ(right.out, "alpha alpha alpha\n");

  // A password asked for that comes out empty would add the entries in the clear.
  box.WriteFile("empty", "\n");
  RunResult empty = box.Run({"create", "clear.zip", "in/a.txt", "--password-file", "empty"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "kolvane: the password is empty (2)\n");
  // The refusal must leave no archive behind, not even an empty one.
  EXPECT_FALSE(box.Exists("clear.zip"));
  if (HasPeer("unzip")) {
    EXPECT_EQ(box.Shell("unzip -tq -P s3cret sec.zip >/dev/null"), 0);
  }
  // Only the first 64 KiB of a password file are read: a device without line ends, or a
  // file named by mistake, is refused instead of read whole.
  box.WriteFile("tail", "s3cret\n" + std::string(200000, 'x'));
  // The first line ends after 7 bytes, well inside the limit, so the 200000 bytes after it do not
  // matter.
  EXPECT_EQ(box.Run({"test", "sec.zip", "-q", "--password-file", "tail"}).status, 0);
  // 64 KiB is 65536 bytes; "long" has one more and no line end, and /dev/zero never ends, so a
  // reader without the limit would hang on it.
  for (const char* endless : {"/dev/zero", "long"}) {
    box.WriteFile("long", std::string(65537, 'x'));
    RunResult refused = box.Run({"test", "sec.zip", "--password-file", endless});
    EXPECT_EQ(refused.status, 1) << endless;
    EXPECT_EQ(refused.err, "kolvane: the password file " + std::string(endless) +
                               " has no line end within its first 64 KiB (2)\n");
  }

}

// Follows how a path on disk becomes a stored name, then removes an entry by that stored name.
TEST_F(CliTest, AddRemoveAndNameOptions) {
  ASSERT_EQ(box.Run({"create", "out.zip", "in/a.txt", "-q"}).status, 0);
  // -C takes relative paths from the base folder and stores names relative to it.
  ASSERT_EQ(box.Run({"add", "out.zip", "docs/b.txt", "-C", "in", "-q"}).status, 0);
  // --no-paths stores the bare name.
  ASSERT_EQ(box.Run({"add", "out.zip", "in/docs/deep/c.bin", "--no-paths", "-q"}).status, 0);
  // The names are searched with their JSON quotes, so "c.bin" cannot be satisfied by a longer name
  // such as in/docs/deep/c.bin.
  RunResult listed = box.Run({"list", "out.zip", "--json"});
  for (const char* name : {"\"in/a.txt\"", "\"docs/b.txt\"", "\"c.bin\""})
    EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;

  // "." and leading "./" steps do not become part of the names.
  ASSERT_EQ(box.Run({"create", "dot.zip", ".", "-C", "in", "-q"}).status, 0);
  // Run without -C, this stores in/a.txt beside the a.txt that create took from inside in, so the
  // same file is in the archive under two names.
  ASSERT_EQ(box.Run({"add", "dot.zip", "./in/a.txt", "-q"}).status, 0);
  RunResult dotted = box.Run({"list", "dot.zip", "--json"});
  for (const char* name : {"\"a.txt\"", "\"docs/deep/c.bin\"", "\"in/a.txt\""})
    EXPECT_NE(dotted.out.find(name), std::string::npos) << dotted.out;
  EXPECT_EQ(dotted.out.find("./"), std::string::npos) << dotted.out;

  // The argument is the name in the archive; on disk the file is in/docs/b.txt.
  ASSERT_EQ(box.Run({"remove", "out.zip", "docs/b.txt", "-q"}).status, 0);
  listed = box.Run({"list", "out.zip", "--json"});
  EXPECT_EQ(listed.out.find("docs/b.txt"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("c.bin"), std::string::npos);
}

// Pins the whole line on standard error, so a change to the wording or to the number in
// parentheses has to be made here too.
TEST_F(CliTest, FailuresPrintDescriptionAndNumber) {
  ASSERT_EQ(box.Run({"create", "out.zip", "in/a.txt", "-q"}).status, 0);
  // The first two cases tell an absent file from one that exists but is no archive. The last three
  // show that an exact name and a pattern selecting nothing fail alike.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"list", "missing.zip"}, "kolvane: Couldn't open ZIP missing.zip: no such file (53)\n"},
      {{"list", "in/a.txt"}, "kolvane: Couldn't open ZIP in/a.txt: not a ZIP archive (53)\n"},
      {{"cat", "out.zip", "nope.txt"}, "kolvane: nope.txt: File not found in ZIP. (32004)\n"},
      {{"remove", "out.zip", "nope.txt"}, "kolvane: nope.txt: File not found in ZIP. (32004)\n"},
      {{"test", "out.zip", "nope*"}, "kolvane: nope*: File not found in ZIP. (32004)\n"},
  };
  for (const Case& c : cases) {
    RunResult result = box.Run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.arguments[0];
    EXPECT_EQ(result.err, c.message) << c.arguments[0];
  }
}

// An archive as other tools write them: a folder entry, names that begin one another, and a
// name and comment with terminal control characters.
TEST_F(CliTest, NamesSelectOnlyThemselvesAndCatLeavesTheDiskAlone) {
  using testing::RawEntry;
  box.WriteFile("peer.zip", testing::BuildRawZip({
                                RawEntry("docs/", "", 0x2ACF73CA, 0, 0x10),
                                RawEntry("docs/b.txt", "bee\n", 0x2ACF73CA, 0, 0x20),
                                RawEntry("a.txt", "one\n", 0x2ACF73CA, 0, 0x20),
                                RawEntry("a.txt.bak", "two\n", 0x2ACF73CA, 0, 0x20),
                                RawEntry("esc\x1b]0;title\x07.txt", "three\n", 0x2ACF73CA, 0,
                                         0x20, "line\nbreak"),
                            }));
  // Names match with case; -C matches without.
  EXPECT_EQ(box.Run({"test", "peer.zip", "A.TXT"}).status, 1);
  // For the reading commands -C means ignoring case; for create and add it names the base folder.
  // The count of 1 also shows that a.txt.bak was not selected.
  RunResult tested = box.Run({"test", "peer.zip", "A.TXT", "-C"});
  EXPECT_EQ(tested.status, 0);
  EXPECT_EQ(tested.out, "OK  a.txt\n1 entry tested, no errors\n");

  // If a name also selected those it begins, a.txt.bak would add "two" to the output.
  RunResult cat = box.Run({"cat", "peer.zip", "a.txt"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "one\n");
  // A pattern writes every file it selects, in order; a folder entry has no data and makes
  // no folder in the current one.
  cat = box.Run({"cat", "peer.zip", "docs*"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "bee\n");
  // Selecting a folder entry by itself counts as a match, so the status is 0 with no output,
  // unlike a pattern that finds nothing.
  cat = box.Run({"cat", "peer.zip", "docs/"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "");
  EXPECT_FALSE(box.Exists("docs"));
  EXPECT_EQ(box.Run({"cat", "peer.zip", "*.none"}).err,
            "kolvane: *.none: File not found in ZIP. (32004)\n");

  RunResult listed = box.Run({"list", "peer.zip"});
  // A raw escape byte would let a stored name control the terminal. Control characters are shown
  // as a caret and the character 64 higher: 0x1b becomes ^[, 0x07 becomes ^G and a newline ^J.
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("esc^[]0;title^G.txt  line^Jbreak"), std::string::npos)
      << listed.out;
}

TEST_F(CliTest, AnExactNameWinsAndNamesOfAnyLengthAreFound) {
  using testing::RawEntry;
  std::string deep;
  // 30 folders of 9 bytes each, slash included, make 270, and file.txt adds 8. Each part stays
  // below the 255 bytes Linux allows a file name, so extract can create the path although the
  // whole is longer.
  for (int i = 10; i < 40; ++i) deep += "folder" + std::to_string(i) + "/";
  deep += "file.txt";  // 278 bytes, every part short
  box.WriteFile("c.zip", testing::BuildRawZip({RawEntry("README", "upper\n"),
                                               RawEntry("readme", "lower\n"),
                                               RawEntry("Other", "other\n"),
                                               RawEntry(deep, "deep\n")}));
  // README and readme differ only in case, so a match that ignored case would print both texts for
  // either name.
  const struct {
    const char* name;
    std::string printed;
  } cats[] = {{"README", "upper\n"}, {"readme", "lower\n"}, {"Other", "other\n"}};
  for (const auto& c : cats) {
    RunResult cat = box.Run({"cat", "c.zip", c.name});
    EXPECT_EQ(cat.status, 0) << c.name << cat.err;
    EXPECT_EQ(cat.out, c.printed) << c.name;
  }
  // Names match with case, as unzip's do; -C matches without.
  EXPECT_EQ(box.Run({"cat", "c.zip", "other"}).status, 1);
  EXPECT_EQ(box.Run({"cat", "c.zip", "other", "-C"}).out, "other\n");
  RunResult cat = box.Run({"cat", "c.zip", deep});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "deep\n");

  RunResult tested = box.Run({"test", "c.zip", deep});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_EQ(tested.out, "OK  " + deep + "\n1 entry tested, no errors\n");
  tested = box.Run({"test", "c.zip", "-q"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

  RunResult extracted = box.Run({"extract", "c.zip", "readme", deep, "-d", "out", "-q"});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(box.ReadFile("out/readme"), "lower\n");
  // Extracting readme must not bring along the entry that differs only in case.
  EXPECT_FALSE(box.Exists("out/README"));
  EXPECT_EQ(box.ReadFile("out/" + deep), "deep\n");
}

// The archives named here do not exist, yet the status must be 2 rather than the 1 of a failed
// open: the command line is judged before any archive is touched.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate", "x.zip"},
      {"list"},
      {"list", "a.zip", "--level", "3"},
      {"create", "x.zip"},
      {"create", "x.zip", "in", "--json"},
      {"add", "x.zip", "in", "-z", "only for create"},
      {"create", "x.zip", "in", "-u"},  // a new archive has nothing to update or freshen
      {"create", "x.zip", "in", "--freshen"},
      {"create", "x.zip", "in", "-l", "12"},
      {"create", "x.zip", "in", "-T", "0"},
      {"add", "x.zip", "in", "--threads", "many"},
      {"extract", "x.zip", "--bogus"},
      {"cat", "x.zip"},
      {"test", "x.zip", "-p", "--password-file", "pw"},
  };
  for (const auto& arguments : cases) {
    RunResult result = box.Run(arguments);
    // The first case has no arguments, so arguments[0] would read past the end of an empty vector.
    EXPECT_EQ(result.status, 2) << (arguments.empty() ? "(none)" : arguments[0]);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(result.err.rfind("kolvane: ", 0), 0u) << result.err;
    // in is a real folder, so a create that overlooked the bad option would have made x.zip.
    EXPECT_FALSE(box.Exists("x.zip"));
  }
  // Only the JSON document that extract writes is described in its help.
  RunResult extractHelp = box.Run({"extract", "--help"});
  EXPECT_NE(extractHelp.out.find("{\"entries\": [...]}"), std::string::npos) << extractHelp.out;
  RunResult help = box.Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: kolvane", 0), 0u);
}

// The same files make the same archive on one thread and on several, one of them long
// enough to be compressed in blocks.
TEST_F(CliTest, ThreadsDoNotChangeTheArchive) {
  std::string big;
  // Stops at the first line that reaches 9 MiB + 12345 = 9449529 bytes. The running number keeps
  // the lines from being identical.
  for (int i = 0; big.size() < (9u << 20) + 12345; ++i)
    big += "line " + std::to_string(i) + " of a long file\n";
  box.WriteFile("in/big.txt", big);
  // Comes after the last WriteFile, which would otherwise give big.txt and its folder new times.
  ASSERT_EQ(box.Shell("touch -d '2020-02-02 02:02:02' in/a.txt in/big.txt in/docs/b.txt "
                      "in/docs/deep/c.bin in in/docs in/docs/deep"), 0);
  ASSERT_EQ(box.Run({"create", "one.zip", "in", "-T", "1"}).status, 0);
  ASSERT_EQ(box.Run({"create", "four.zip", "in", "--threads", "4"}).status, 0);
  // Without -T the program chooses the number of threads itself, and the result must still be the
  // same.
  ASSERT_EQ(box.Run({"create", "cores.zip", "in"}).status, 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary archives, as EXPECT_EQ
  // would.
  EXPECT_TRUE(box.ReadFile("one.zip") == box.ReadFile("four.zip"));
  EXPECT_TRUE(box.ReadFile("one.zip") == box.ReadFile("cores.zip"));
  // Equal archives could still be equally broken, so another program checks one of them.
  if (HasPeer("unzip")) {
    EXPECT_EQ(box.Shell("unzip -tqq four.zip"), 0);
  }
}

// The program to make comes first on the command line and the archive second. The result must
// still open as an archive, so list is run on it directly.
TEST_F(CliTest, SfxProgramCarriesTheArchive) {
  ASSERT_EQ(box.Run({"create", "out.zip", "in", "-q"}).status, 0);
  ASSERT_EQ(box.Run({"sfx", "out.run", "out.zip"}).status, 0);
  RunResult listed = box.Run({"list", "out.run", "--json"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("in/docs/b.txt"), std::string::npos);
  // A failure names its cause: the archive's, else the program's path.
  box.WriteFile("text.zip", "not an archive");
  // The first two cases fail on the archive, the third has a good archive and fails on the output
  // path, so each cause is seen by itself.
  struct Case {
    const char* program;
    const char* archive;
    const char* cause;
  } cases[] = {
      {"bad.run", "missing.zip", "bad.run: missing.zip: no such file"},
      {"bad.run", "text.zip", "bad.run: text.zip: not a ZIP archive"},
      {"no/such/folder.run", "out.zip", "no/such/folder.run: it cannot be written"},
  };
  for (const Case& c : cases) {
    RunResult failed = box.Run({"sfx", c.program, c.archive});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "kolvane: Couldn't make the self-extracting program " + std::string(c.cause) + " (-1)\n");
  }
  // The first two cases name bad.run as their output; a failed sfx must not leave it behind.
  EXPECT_FALSE(box.Exists("bad.run"));
}

TEST_F(CliTest, AboutPrintsTheBox) {
  RunResult about = box.Run({"about"});
  EXPECT_EQ(about.status, 0);
  // The version is part of the expected text, so this line changes along with the program's
  // version.
  EXPECT_NE(about.out.find("Kolvane Control, Version 3.3"), std::string::npos) << about.out;
}

}  // namespace
}  // namespace kolvane::cli_test
