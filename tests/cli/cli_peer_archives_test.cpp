// Archives that the peers write, read with the kolvane program as a user reads them: what
// it cannot read is refused with a cause the user can act on, and the rest reads as the
// peers read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

class CliPeerArchives : public ::testing::Test {
 protected:
  // What a shell command prints on standard output.
  std::string Output(const std::string& command) const {
    box.Shell("(" + command + ") >.shell-out 2>/dev/null");
    return box.ReadFile(".shell-out");
  }
  // kolvane's program, quoted for the shell.
  std::string K() const { return ShellQuote(ProgramPath()); }
  CliSandbox box;
};

// Python's zipfile writes each entry with the method asked for; 7zz adds the methods and
// the encryption that zipfile cannot write. An entry whose method this build does not decode
// is refused by the method's name; the others are read.
TEST_F(CliPeerArchives, EntriesOfMethodsItCannotDecodeAreRefusedByMethodAndTheRestRead) {
  const std::string text(20000, 'k');
  box.WriteFile("text.txt", text);
  ASSERT_EQ(box.Shell("python3 -c 'import zipfile as z\n"
                      "with z.ZipFile(\"m.zip\", \"w\") as a:\n"
                      "  for n, m in ((\"bz.txt\", z.ZIP_BZIP2), (\"ok.txt\", z.ZIP_DEFLATED),\n"
                      "               (\"lz.txt\", z.ZIP_LZMA), (\"old.txt\", z.ZIP_STORED)):\n"
                      "    a.write(\"text.txt\", n, m)\n"
                      "b = bytearray(open(\"m.zip\", \"rb\").read())\n"
                      "for at in (b.rfind(b\"PK\\x03\\x04\") + 8, b.rfind(b\"PK\\x01\\x02\") + 10):\n"
                      "  b[at] = 6  # the old method, imploding, that nothing writes today\n"
                      "open(\"m.zip\", \"wb\").write(b)'"),
            0);
  const std::string imploded = "compression method 6 (imploded) is not supported";
  RunResult tested = box.Run({"test", "m.zip"});
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ(tested.out, "OK  bz.txt\nOK  ok.txt\nOK  lz.txt\nFAILED: " + imploded + "  old.txt\n");

  // An existing file of a refused entry's name is left as it was, even with -o.
  box.WriteFile("out/old.txt", "mine");
  RunResult extracted = box.Run({"extract", "m.zip", "-d", "out", "-o", "-q", "--json"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.out.find("{\"name\": \"old.txt\", \"result\": \"failed\", \"error\": \"" +
                               imploded + "\"}"),
            std::string::npos)
      << extracted.out;
  EXPECT_EQ(box.ReadFile("out/old.txt"), "mine");
  for (const char* name : {"out/bz.txt", "out/ok.txt", "out/lz.txt"})
    EXPECT_EQ(box.ReadFile(name), text) << name;

  RunResult cat = box.Run({"cat", "m.zip", "*"});
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.out, text + text + text);
  EXPECT_EQ(cat.err, "kolvane: old.txt: " + imploded + "\n");
}

// AES archives of 7zz: read with the password; a missing one, a wrong one and damaged data
// are three different failures, and nothing is written for an entry that fails.
TEST_F(CliPeerArchives, AesArchivesReadWithThePasswordAndTellEachFailure) {
  if (!HasPeer("7zz")) GTEST_SKIP() << "7zz is not installed";
  const std::string text = "secret text\n";
  box.WriteFile("text.txt", text);
  box.WriteFile("right", "secret\n");
  box.WriteFile("wrong", "Secret\n");
  for (const char* strength : {"AES128", "AES256"}) {
    SCOPED_TRACE(strength);
    box.Shell(std::string("rm -rf a.zip out && 7zz a -tzip -mx0 a.zip text.txt -psecret -mem=") +
              strength + " >/dev/null");
    RunResult good = box.Run({"extract", "a.zip", "-d", "out", "-q", "--password-file", "right"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(box.ReadFile("out/text.txt"), text);
    EXPECT_EQ(box.Run({"test", "a.zip"}).out, "FAILED: No password! (32002)  text.txt\n");
    RunResult wrong = box.Run({"test", "a.zip", "--password-file", "wrong"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("FAILED: "), std::string::npos);

    // One bit of the encrypted data changed (stored, so the text's bytes stand at its end
    // before the 10-byte code and the directory).
    std::string archive = box.ReadFile("a.zip");
    const size_t at = archive.find("PK\x01\x02") - 10 - 3;
    archive[at] = static_cast<char>(archive[at] ^ 1);
    box.WriteFile("a.zip", archive);
    box.Shell("rm -rf out");
    RunResult damaged = box.Run({"extract", "a.zip", "-d", "out", "-q", "--password-file", "right"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("Authentication failed: the encrypted data is damaged or was "
                               "changed! (32006)"),
              std::string::npos)
        << damaged.err;
    EXPECT_FALSE(box.Exists("out/text.txt"));
  }
}

// 7zz writes Deflate64 and PPMd on request (and Windows Explorer Deflate64 for large files):
// such entries test and extract as the source, and damage in their data is found.
class CliMethodArchives : public CliPeerArchives, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliMethodArchives, EntriesTestAndExtract) {
  if (!HasPeer("7zz")) GTEST_SKIP() << "7zz is not installed";
  ASSERT_EQ(box.Shell("mkdir in && seq 1 300000 > in/numbers.txt && head -c 200000 /dev/urandom "
                      "> in/random.bin && : > in/empty && cd in && 7zz a -tzip " +
                      std::string(GetParam()) + " ../d.zip numbers.txt random.bin empty >/dev/null"),
            0);
  RunResult tested = box.Run({"test", "d.zip"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  for (const char* line : {"OK  numbers.txt\n", "OK  random.bin\n", "OK  empty\n"})
    EXPECT_NE(tested.out.find(line), std::string::npos) << tested.out;
  EXPECT_EQ(box.Run({"extract", "d.zip", "-d", "out", "-q"}).status, 0);
  for (const char* name : {"numbers.txt", "random.bin", "empty"})
    EXPECT_TRUE(box.ReadFile(std::string("out/") + name) == box.ReadFile(std::string("in/") + name))
        << name;
  // A byte in the middle of the first entry's data changed: that entry fails, the rest pass.
  ASSERT_EQ(box.Shell("cp d.zip bad.zip && printf '\\377' | dd of=bad.zip bs=1 seek=20000 "
                      "conv=notrunc 2>/dev/null"),
            0);
  RunResult damaged = box.Run({"test", "bad.zip"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("FAILED: damaged"), std::string::npos) << damaged.out;
  EXPECT_EQ(damaged.out.find("OK  numbers.txt"), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("OK  random.bin\n"), std::string::npos) << damaged.out;
}

INSTANTIATE_TEST_SUITE_P(, CliMethodArchives,
                         ::testing::Values("-mm=Deflate64", "-mm=PPMd", "-mm=PPMd -mo=16 -mmem=1m",
                                           "-mm=PPMd -mx9 -mo=4 -mmem=1m"));

// What create --encryption writes, 7zz tests with the password and refuses without it.
TEST_F(CliPeerArchives, AesArchivesWrittenPassTheTestsOf7zz) {
  if (!HasPeer("7zz")) GTEST_SKIP() << "7zz is not installed";
  box.WriteFile("big.txt", std::string(100000, 'k') + "end\n");
  box.WriteFile("small.txt", "tiny\n");
  box.WriteFile("right", "secret\n");
  box.WriteFile("wrong", "Secret\n");
  for (const char* method : {"aes128", "aes192", "aes256", "zipcrypto"}) {
    SCOPED_TRACE(method);
    box.Shell("rm -f e.zip");
    RunResult created = box.Run({"create", "e.zip", "big.txt", "small.txt", "-q", "--encryption",
                                 method, "--password-file", "right"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(box.Shell("7zz t -psecret e.zip >/dev/null 2>&1"), 0);
    EXPECT_NE(box.Shell("7zz t -pSecret e.zip >/dev/null 2>&1"), 0);
    EXPECT_EQ(box.Run({"test", "e.zip", "-q", "--password-file", "right"}).status, 0);
    EXPECT_EQ(box.Run({"test", "e.zip", "-q", "--password-file", "wrong"}).status, 1);
    const std::string listed = box.Run({"list", "e.zip", "--json"}).out;
    const bool aes = std::string(method) != "zipcrypto";
    EXPECT_EQ(listed.find("\"method\": 99") != std::string::npos, aes) << listed;
  }
  EXPECT_EQ(box.Run({"create", "n.zip", "small.txt", "--encryption", "aes256"}).status, 2);
  EXPECT_FALSE(box.Exists("n.zip"));
}

TEST_F(CliPeerArchives, AnArchiveSplitIntoPartsIsRefusedAsSuchAndReadOnceJoined) {
  if (!HasPeer("zip")) GTEST_SKIP() << "zip is not installed";
  // (zip 3.0 joins three parts correctly; four of them it joins into a damaged archive.)
  box.Shell("seq 1 100000 > in.txt && zip -q -s 100k parts.zip in.txt");
  ASSERT_TRUE(box.Exists("parts.z02"));
  const std::string cause = ", which cannot be read: join them into one archive first "
                            "(zip -s 0 ARCHIVE --out WHOLE) (53)\n";
  EXPECT_EQ(box.Run({"test", "parts.zip"}).err,
            "kolvane: Couldn't open ZIP parts.zip: split into 3 parts" + cause);
  EXPECT_EQ(box.Run({"list", "parts.z01"}).err,
            "kolvane: Couldn't open ZIP parts.z01: one part of a split archive" + cause);
  ASSERT_EQ(box.Shell("zip -q -s 0 parts.zip --out whole.zip"), 0);
  EXPECT_EQ(box.Run({"extract", "whole.zip", "-d", "out", "-q"}).status, 0);
  EXPECT_TRUE(box.ReadFile("out/in.txt") == box.ReadFile("in.txt"));
}

// Python's zipfile writes names as given. Roots and ".." are dropped as unzip drops them; a
// name with nothing left is refused by name, not taken for the destination folder itself.
TEST_F(CliPeerArchives, NamesWithNothingSafeToWriteAreRefusedAndTheRestExtracted) {
  ASSERT_EQ(box.Shell("python3 -c 'import zipfile\n"
                      "with zipfile.ZipFile(\"n.zip\", \"w\") as a:\n"
                      "  for n in (\"../up.txt\", \"..\", \"/abs.txt\", \"//x.txt\"): a.writestr(n, n)'"),
            0);
  RunResult extracted = box.Run({"extract", "n.zip", "-d", "out", "-o", "-q"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(extracted.err,
            "kolvane: ..: no part of the name is safe to write\n"
            "kolvane: //x.txt: no part of the name is safe to write\n"
            "kolvane: 2 entries failed\n");
  EXPECT_EQ(box.ReadFile("out/up.txt"), "../up.txt");
  EXPECT_EQ(box.ReadFile("out/abs.txt"), "/abs.txt");
  // Without paths only the last part of a name counts.
  EXPECT_EQ(box.Run({"extract", "n.zip", "//x.txt", "-d", "bare", "-j", "-q"}).status, 0);
  EXPECT_EQ(box.ReadFile("bare/x.txt"), "//x.txt");
}

// zip and kolvane keep the exact UTC time beside the DOS fields' local time of the zone
// they ran in; extraction gives the file that exact time, and list shows it, as unzip does.
TEST_F(CliPeerArchives, ListAndUpdateTakeTheExactTimeThatExtractionGives) {
  box.WriteFile("in/a.txt", "a\n");
  box.Shell("touch -d '2020-03-04 05:06:07 UTC' in/a.txt");
  std::vector<std::string> archives = {"k.zip"};
  ASSERT_EQ(box.Shell("TZ=Asia/Tokyo " + K() + " create k.zip in/a.txt -q"), 0);
  if (HasPeer("zip") && box.Shell("TZ=Asia/Tokyo zip -q z.zip in/a.txt") == 0)
    archives.push_back("z.zip");
  const std::string date =
      " --json | python3 -c 'import json,sys\nprint(json.load(sys.stdin)[\"entries\"][0][\"date\"])'";
  for (const std::string& archive : archives) {
    EXPECT_EQ(Output("TZ=UTC " + K() + " list " + archive + date), "2020-03-04T05:06:07+00:00\n")
        << archive;
    EXPECT_EQ(Output("TZ=America/New_York " + K() + " list " + archive + date),
              "2020-03-04T00:06:07-05:00\n") << archive;
    if (HasPeer("unzip")) {
      EXPECT_NE(Output("TZ=UTC unzip -l " + archive).find("2020-03-04 05:06   in/a.txt"),
                std::string::npos) << archive;
    }
    ASSERT_EQ(box.Shell("TZ=UTC " + K() + " extract " + archive + " -d out -o -q"), 0);
    EXPECT_EQ(Output("TZ=UTC date -r out/in/a.txt '+%F %T'"), "2020-03-04 05:06:07\n");

    // Updating in another zone: the unchanged file stays, one written a second later goes in.
    const std::string update = "TZ=UTC " + K() + " add " + archive + " in/a.txt -u 2>&1";
    EXPECT_EQ(Output(update), "") << archive;
    box.Shell("touch -d '2020-03-04 05:06:08 UTC' in/a.txt");
    EXPECT_EQ(Output(update), "  adding: in/a.txt\n") << archive;
    box.Shell("touch -d '2020-03-04 05:06:07 UTC' in/a.txt");
  }
}

}  // namespace
}  // namespace kolvane::cli_test
