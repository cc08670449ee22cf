// The self-extractor run as a process, with piped answers, on programs made by MakeSFX.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "archive/read/archive_reader.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "platform/embedded_stub.h"
#include "sfx/sfx_fixture.h"
#include "support/raw_zip.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBigContent = [] {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}();

// Keeps the destination `out` apart from the working folder `run`. A test that names `out` with -d
// can then check that `run` stayed empty, which shows that nothing was written to the current
// folder by mistake.
class StubRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is missing";
    fs::create_directory(scratch_ / "out");
    fs::create_directory(scratch_ / "run");
  }

  // A program whose archive Python writes with these entries.
  std::string ProgramOf(const std::vector<NamedContent>& entries) {
    std::string archive = scratch_ / "input.zip";
    EXPECT_TRUE(WriteArchiveWithPython(archive, entries));
    return ProgramFromArchive(archive);
  }
  // The program has one fixed path, so each call replaces the program of the call before: run it,
  // or finish with it, before making the next. The check is an EXPECT because a fatal assertion
  // cannot be used in a function that returns a value.
  std::string ProgramFromArchive(const std::string& archive) {
    std::string program = scratch_ / "extract.run";
    EXPECT_EQ(MakeProgram(program, archive), 0);
    return program;
  }
  // `moreArguments` is joined directly to the quoted folder, so it must begin with a space, as "
  // -o" does. With the default `answers` the program meets the end of input at its first question.
  ProgramRun RunIntoOut(const std::string& program, const std::string& answers = "",
                        const std::string& moreArguments = "") {
    return RunProgram(program, "-d " + ShellQuote(Out()) + moreArguments, scratch_ / "run",
                      answers);
  }
  std::string Out() const { return scratch_ / "out"; }
  std::string Out(const std::string& name) const { return scratch_ / ("out/" + name); }

  TempDir scratch_;
};

TEST_F(StubRunTest, ExtractsEveryEntryAndItsFolders) {
  std::string program =
      ProgramOf({{"a.txt", "alpha\n"}, {"docs/b.txt", kBigContent}, {"empty.txt", ""}});
  ProgramRun run = RunIntoOut(program, "\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFileBytes(Out("a.txt")), "alpha\n");
  // The archive has no entry for the folder, so the stub must make it from the path of docs/b.txt.
  EXPECT_TRUE(fs::is_directory(Out("docs")));
  EXPECT_EQ(ReadFileBytes(Out("docs/b.txt")), kBigContent);
  // There is no content to compare for an empty entry, so the file itself is looked for.
  EXPECT_TRUE(fs::is_regular_file(Out("empty.txt")));
  EXPECT_NE(run.output.find("docs/b.txt 100%"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("3 files extracted!"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(scratch_ / "run"));
}

TEST_F(StubRunTest, TheDestinationIsAskedWithTheCurrentFolderAsDefault) {
  std::string program = ProgramOf({{"a.txt", "alpha\n"}, {"docs/b.txt", "beta\n"}});
  struct Case {
    const char* what;
    std::string answer;
    std::string expectedFolder;
  } cases[] = {
      {"answered folder", Out() + "\n", Out()},
      {"empty answer takes the current folder", "\n", scratch_ / "run"},
      {"a missing folder is not made; the current folder stays", Out("missing") + "\n",
       scratch_ / "run"},
  };
  // Run without -d, so the program has to ask. The question must show the working folder as its
  // default in each case, and the extraction succeeds even when the answer is a folder that does
  // not exist.
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    ProgramRun run = RunProgram(program, "", scratch_ / "run", one.answer);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Choose destination folder [" + (scratch_ / "run") + "]"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("2 files extracted!"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(one.expectedFolder + "/docs/b.txt"), "beta\n");
    EXPECT_FALSE(fs::exists(Out("missing")));
    // The second and third cases both extract into `run`. Without this cleaning the third would
    // find the files of the second and could pass on them.
    fs::remove_all(one.expectedFolder + "/docs");
    fs::remove(one.expectedFolder + "/a.txt");
  }

  // The end of input is not an empty answer: "\n" takes the default folder, while no line at all
  // cancels the run before anything is written.
  ProgramRun cancelled = RunProgram(program, "", scratch_ / "run", "");  // end of input
  EXPECT_NE(cancelled.status, 0);
  EXPECT_TRUE(fs::is_empty(scratch_ / "run"));
}

// An entry merged into the program and another removed from it: the program still runs
// (mode kept) and extracts exactly what its archive now holds.
TEST_F(StubRunTest, AProgramRewrittenByMergeAndRemovalStillExtracts) {
  std::string program = ProgramOf({{"a.txt", "alpha\n"}, {"docs/b.txt", kBigContent}});
  std::string addition = scratch_ / "addition.zip";
  ASSERT_TRUE(WriteArchiveWithPython(addition, {{"c.txt", "gamma\n"}}));
  ASSERT_EQ(MergeArchive(program, addition), Ok);
  RemovalOutcome removal;
  // The name is given in capitals to show that the entry a.txt is found without regard to case.
  ASSERT_EQ(RemoveEntry(program, "A.TXT", &removal), Ok);
  // Two entries at first, one merged and one removed: 2 + 1 - 1 = 2.
  EXPECT_EQ(removal.entriesLeft, 2u);
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

  ProgramRun run = RunIntoOut(program);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(Out("a.txt")));
  EXPECT_EQ(ReadFileBytes(Out("docs/b.txt")), kBigContent);
  EXPECT_EQ(ReadFileBytes(Out("c.txt")), "gamma\n");
  EXPECT_NE(run.output.find("2 files extracted!"), std::string::npos) << run.output;
}

TEST_F(StubRunTest, AFolderEntryMakesTheFolderSilently) {
  std::string program = ProgramOf({{"docs/", ""}, {"docs/sub/", ""}, {"docs/b.txt", "beta"}});
  ProgramRun run = RunIntoOut(program);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::is_directory(Out("docs/sub")));
  EXPECT_EQ(ReadFileBytes(Out("docs/b.txt")), "beta");
  EXPECT_EQ(run.output.find("Couldn't"), std::string::npos) << run.output;
  // Folder entries count as files in this total: docs/, docs/sub/ and docs/b.txt make 3.
  EXPECT_NE(run.output.find("3 files extracted!"), std::string::npos) << run.output;
}

TEST_F(StubRunTest, HostileNamesStayInsideTheDestination) {
  // The names aim only inside the scratch folder, so that even a faulty stub stays in it.
  std::string destination = scratch_ / "deep/down/out";
  fs::create_directories(destination);
  std::string absolute = (scratch_ / "abs/evil2.txt");
  // Followed as written from deep/down/out, the first name would land in deep and the third in
  // deep/down. The second is a full path into the scratch folder, and the fourth has nothing left
  // once ".." is taken away.
  std::string program = ProgramOf({{"../../evil.txt", "1"},
                                   {absolute, "2"},
                                   {"docs/../../evil3.txt", "3"},
                                   {"..", "4"}});
  ProgramRun run = RunProgram(program, "-d " + ShellQuote(destination), scratch_ / "run", "");
  EXPECT_EQ(ReadFileBytes(destination + "/evil.txt"), "1");
  // The absolute name is taken as relative to the destination. It begins with "/", so plain
  // joining gives the path under it.
  EXPECT_EQ(ReadFileBytes(destination + absolute), "2");
  // The ".." parts are dropped, not resolved: docs/../../evil3.txt becomes docs/evil3.txt and
  // keeps its folder.
  EXPECT_EQ(ReadFileBytes(destination + "/docs/evil3.txt"), "3");
  // Nothing of ".." is safe to write: reported, and the run is not a success.
  EXPECT_NE(run.output.find("Couldn't open output file ..!"), std::string::npos) << run.output;
  EXPECT_NE(run.status, 0);
  // Looks through the whole scratch folder, since a file in a wrong place could be anywhere in it.
  // The loop also reaches folders, and whatever has "evil" in its path must begin with the
  // destination; rfind with position 0 tests just that beginning.
  for (const auto& item : fs::recursive_directory_iterator(scratch_.path())) {
    std::string path = item.path().string();
    if (path.find("evil") != std::string::npos) {
      EXPECT_EQ(path.rfind(destination + "/", 0), 0u) << path;
    }
  }
}

TEST_F(StubRunTest, NamesComeFromMatchingUtf8BlocksAndStayInsideTheDestination) {
  // "日本語.txt" kept in CP932 beside its UTF-8 block, a block whose CRC-32 is another
  // name's, and a block naming a path outside.
  const std::string cp932 = "\x93\xfa\x96\x7b\x8c\xea.txt";
  const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";
  // The last argument of UnicodeExtraBlock is the name its CRC-32 is taken of. Here it is the
  // entry's own name, so the block is valid and its UTF-8 name is used.
  RawEntry named(cp932, "named");
  named.centralExtra = UnicodeExtraBlock(0x7075, utf8, cp932);
  // The CRC-32 is that of other.txt, as if the entry had been renamed by a tool that left the
  // block alone. The block must be ignored and stale.txt kept, not fresh.txt.
  RawEntry stale("stale.txt", "stale");
  stale.centralExtra = UnicodeExtraBlock(0x7075, "fresh.txt", "other.txt");
  // The block matches its entry, so its name is used, and that name must pass through the same
  // dropping of ".." as a name from the header: ../../evil.txt becomes evil.txt.
  RawEntry outside("inside.txt", "outside");
  outside.centralExtra = UnicodeExtraBlock(0x7075, "../../evil.txt", "inside.txt");
  const std::string archive = scratch_ / "input.zip";
  WriteFileBytes(archive, BuildRawZip({named, stale, outside}));
  std::string destination = scratch_ / "deep/down/out";
  fs::create_directories(destination);
  ProgramRun run = RunProgram(ProgramFromArchive(archive), "-d " + ShellQuote(destination),
                              scratch_ / "run", "");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFileBytes(destination + "/" + utf8), "named");
  EXPECT_EQ(ReadFileBytes(destination + "/stale.txt"), "stale");
  EXPECT_EQ(ReadFileBytes(destination + "/evil.txt"), "outside");
  // Where ../../evil.txt leads from deep/down/out when followed as written; the next line looks
  // one folder further up.
  EXPECT_FALSE(fs::exists(scratch_ / "deep/evil.txt"));
  EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
}

TEST_F(StubRunTest, ACrcMismatchNamesTheEntryAndFailsTheRun) {
  std::string archive = scratch_ / "input.zip";
  ASSERT_TRUE(WriteArchiveWithPython(archive, {{"a.txt", "alpha\n"}, {"b.txt", kBigContent}}));
  // Flip the stored CRC of b.txt in its local header and in the central directory.
  std::string bytes = ReadFileBytes(archive);
  // The name is found once after each header. A local header has 30 bytes before the name and its
  // CRC at 14, a central one 46 bytes and its CRC at 16, so the CRC lies 16 or 30 bytes before the
  // name. Both copies are changed alike: they still agree with each other, and only the data read
  // can show the mismatch.
  for (size_t at = bytes.find("b.txt"); at != std::string::npos; at = bytes.find("b.txt", at + 1)) {
    bool local = bytes.compare(at - 30, 4, "PK\x03\x04") == 0;
    size_t crcOffset = local ? at - 30 + 14 : at - 46 + 16;
    bytes[crcOffset] = static_cast<char>(bytes[crcOffset] ^ 0x5a);
  }
  WriteFileBytes(archive, bytes);
  ProgramRun run = RunIntoOut(ProgramFromArchive(archive));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("CRC error in file b.txt!"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(Out("a.txt")), "alpha\n");
  // The bad entry is left out of the total, and the good one before it still counts.
  EXPECT_NE(run.output.find("1 files extracted!"), std::string::npos) << run.output;
}

TEST_F(StubRunTest, EntriesThatCannotBeWrittenOrReadAreReported) {
  // An output file that cannot be created is reported and the run goes on.
  fs::create_directory(Out("a.txt"));
  // A folder named a.txt stands where the file should go, which blocks it even for a user whom
  // file rights would not stop.
  ProgramRun blocked = RunIntoOut(ProgramOf({{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}}));
  EXPECT_NE(blocked.status, 0);
  EXPECT_NE(blocked.output.find("Couldn't open output file a.txt!"), std::string::npos)
      << blocked.output;
  EXPECT_EQ(ReadFileBytes(Out("b.txt")), "beta\n");
  EXPECT_NE(blocked.output.find("1 files extracted!"), std::string::npos) << blocked.output;

  // A damaged local header is reported by name; no empty file stands in for the entry.
  std::string archive = scratch_ / "damaged.zip";
  ASSERT_TRUE(WriteArchiveWithPython(archive, {{"c.txt", "gamma\n"}, {"d.txt", "delta\n"}}));
  std::string bytes = ReadFileBytes(archive);
  // The search starts at 1 to pass over the first header's signature at 0. Only the last of its
  // four bytes is changed, so the central directory still lists d.txt and the stub can name it in
  // the report.
  bytes[bytes.find("PK\x03\x04", 1) + 3] = 'X';  // the second local header's signature
  WriteFileBytes(archive, bytes);
  ProgramRun damaged = RunIntoOut(ProgramFromArchive(archive));
  EXPECT_NE(damaged.status, 0);
  EXPECT_NE(damaged.output.find("Read error in file d.txt!"), std::string::npos)
      << damaged.output;
  EXPECT_EQ(ReadFileBytes(Out("c.txt")), "gamma\n");
  EXPECT_FALSE(fs::exists(Out("d.txt")));
  EXPECT_NE(damaged.output.find("1 files extracted!"), std::string::npos) << damaged.output;

  // The stub decodes stored and deflated data only: an entry of another method is refused
  // by its method's name, and the others are extracted.
  std::string methods = scratch_ / "methods.zip";
  // Written with Python directly because WriteArchiveWithPython deflates every entry, while this
  // archive needs one entry with bzip2 beside a deflated one.
  ASSERT_EQ(RunCommand("python3 -c " +
                       ShellQuote("import zipfile\n"
                                  "with zipfile.ZipFile('" + methods + "', 'w') as z:\n"
                                  "  z.writestr('e.txt', 'epsilon ' * 100, zipfile.ZIP_BZIP2)\n"
                                  "  z.writestr('f.txt', 'phi ' * 100, zipfile.ZIP_DEFLATED)\n")),
            0);
  // The folder is emptied first: it still holds the blocking folder a.txt and the files of the two
  // earlier runs.
  fs::remove_all(Out());
  fs::create_directory(Out());
  ProgramRun refused = RunIntoOut(ProgramFromArchive(methods));
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find(
                "Couldn't extract e.txt: compression method 12 (bzip2) is not in this build!"),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(fs::exists(Out("e.txt")));
  // "phi " is 4 bytes, written 100 times.
  EXPECT_EQ(ReadFileBytes(Out("f.txt")).size(), 400u);
}

TEST_F(StubRunTest, LinksInTheDestinationOrInTheArchiveNeverLeadOutside) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is missing";
  // A link entry inside, one that leads outside, and a file that a planted folder link and a
  // planted file link stand in the way of.
  const std::string source = scratch_ / "source";
  const std::string elsewhere = scratch_ / "elsewhere";
  fs::create_directories(source + "/planted");
  fs::create_directories(elsewhere);
  WriteFileBytes(source + "/planted/evil.txt", "evil");
  WriteFileBytes(source + "/flink", "entry data");
  WriteFileBytes(source + "/fine.txt", "fine");
  fs::create_symlink("fine.txt", source + "/inside");
  // Seen from `out`, this target lies above the scratch folder, while the link `inside` points to
  // a file beside it.
  fs::create_symlink("../../outside", source + "/escape");
  WriteFileBytes(elsewhere + "/target.txt", "precious");
  const std::string archive = scratch_ / "links.zip";
  // With -y zip stores links as links; without it the files they point to would be stored. The
  // command changes to the source folder first so that the names in the archive are relative to
  // it.
  ASSERT_EQ(std::system(("cd " + ShellQuote(source) + " && zip -q -r -y " + ShellQuote(archive) +
                         " planted flink fine.txt inside escape")
                            .c_str()),
            0);
  // Planted before the run, so the stub meets both links in its way: `planted` would carry
  // evil.txt into `elsewhere`, and writing through `flink` would overwrite target.txt.
  fs::create_directory_symlink(elsewhere, Out("planted"));
  fs::create_symlink(elsewhere + "/target.txt", Out("flink"));

  // -o: the planted file link is to be replaced, never written through.
  ProgramRun run = RunIntoOut(ProgramFromArchive(archive), "", " -o");
  // Two entries are refused, which makes the run a failure although the others are extracted.
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("Couldn't open output file planted/evil.txt: a folder on its path is "
                            "a symbolic link!"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Couldn't create link escape: its target is absolute or leads "
                            "outside the destination!"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(elsewhere + "/evil.txt"));
  EXPECT_EQ(ReadFileBytes(elsewhere + "/target.txt"), "precious");
  // The link itself must be gone. Reading the content alone would follow a link and could not tell
  // a replaced link from a file written through it.
  EXPECT_FALSE(fs::is_symlink(Out("flink")));
  EXPECT_EQ(ReadFileBytes(Out("flink")), "entry data");
  EXPECT_EQ(fs::read_symlink(Out("inside")), "fine.txt");
  // Tested with is_symlink because exists() follows a link, so one with a missing target would
  // look as if it had not been made.
  EXPECT_FALSE(fs::is_symlink(Out("escape")));
}

// A link to "." goes no level deeper, so a path through such links climbs out sooner than the
// number of its parts suggests. Checking each link by its text alone is therefore not enough: the
// links have to be judged together.
TEST_F(StubRunTest, AChainOfLinksThatLeadsOutsideTogetherIsRefused) {
  // "b" climbs out once the twelve links "a1".."a12", each a link to ".", are made after it.
  ProgramRun run = RunIntoOut(ProgramFromArchive(
      std::string(KOLVANE_SOURCE_DIR) + "/tests/operations_extract/fixtures/link-chain-escape.zip"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("Couldn't create link b: its target is absolute or leads outside "
                            "the destination!"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::is_symlink(Out("b")));
  // The harmless links are still made; only the one that leads outside is refused.
  EXPECT_EQ(fs::read_symlink(Out("a12")), ".");
}

TEST_F(StubRunTest, AFileThatDiffersIsKeptUnlessReplacingIsAnsweredOrAskedFor) {
  // Both files differ from their entries in each case, so one answer each is needed for "n" and
  // "y", while a single "A" or "N" settles both. The run counts as a success whether files are
  // kept or replaced.
  const std::string program = ProgramOf({{"data/a.txt", "entry a\n"}, {"data/b.txt", "entry b\n"}});
  const struct {
    const char* name;
    const char* answers;
    const char* arguments;
    const char* a;  // what data/a.txt holds afterwards
    const char* b;
    bool asked;
  } cases[] = {
      {"no input: kept", "", "", "MINE", "OURS", true},
      {"no", "n\nn\n", "", "MINE", "OURS", true},
      {"yes, then no", "y\nn\n", "", "entry a\n", "OURS", true},
      {"all", "A\n", "", "entry a\n", "entry b\n", true},
      {"none", "N\n", "", "MINE", "OURS", true},
      {"-o", "", " -o", "entry a\n", "entry b\n", false},
      {"-y", "", " -y", "MINE", "OURS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Extracts into a folder without data/, so nothing is asked and the status must be 0. Both
    // files are then given other content, which is what makes the next run ask.
    ASSERT_EQ(RunIntoOut(program).status, 0);
    WriteFileBytes(Out("data/a.txt"), "MINE");
    WriteFileBytes(Out("data/b.txt"), "OURS");
    const ProgramRun run = RunIntoOut(program, c.answers, c.arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFileBytes(Out("data/a.txt")), c.a);
    EXPECT_EQ(ReadFileBytes(Out("data/b.txt")), c.b);
    // Compares two truths: the question must appear in the cases marked so and must be missing
    // with -o and -y, which settle it beforehand.
    EXPECT_EQ(run.output.find("Replace data/a.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: ") !=
                  std::string::npos,
              c.asked)
        << run.output;
    // The note is looked for where data/a.txt is kept through the end of input, "N" or -y; the
    // case that answers "n" to each file is left out. The strings are compared as std::string,
    // since == on two const char* would compare addresses.
    if (std::string(c.a) == "MINE" && std::string(c.answers) != "n\nn\n") {
      EXPECT_NE(run.output.find("Kept data/a.txt: a different file is there (-o replaces it)"),
                std::string::npos)
          << run.output;
    }
    // Lets the next case start with nothing to replace; otherwise its first extraction would stop
    // to ask about changed files.
    fs::remove_all(Out("data"));
  }
  // The same data is no question; a rename writes the entry beside the file kept.
  ASSERT_EQ(RunIntoOut(program).status, 0);
  // Both files hold just what the entries hold, so there is nothing to decide and no question.
  ProgramRun again = RunIntoOut(program);
  EXPECT_EQ(again.output.find("Replace"), std::string::npos) << again.output;
  WriteFileBytes(Out("data/a.txt"), "MINE");
  // Only data/a.txt was changed, so the two lines answer one question: "r" and then the new name.
  // The name replaces the last part of the path alone, which puts the file at data/new.txt.
  ProgramRun renamed = RunIntoOut(program, "r\nnew.txt\n");
  EXPECT_EQ(renamed.status, 0) << renamed.output;
  EXPECT_EQ(ReadFileBytes(Out("data/a.txt")), "MINE");
  EXPECT_EQ(ReadFileBytes(Out("data/new.txt")), "entry a\n");
}

// Adds a program whose two entries are both encrypted with one password. It is made anew for each
// test.
class EncryptedStubRunTest : public StubRunTest {
 protected:
  void SetUp() override {
    StubRunTest::SetUp();
    // A skip in the base SetUp returns only from that function. Without this check the work below
    // would go on although the folders were not made.
    if (IsSkipped()) return;
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is missing";
    std::string source = scratch_ / "source";
    WriteFileBytes(source + "/a.txt", "alpha\n");
    WriteFileBytes(source + "/docs/b.txt", kBigContent);
    std::string archive = scratch_ / "secret.zip";
    ASSERT_TRUE(WriteEncryptedArchiveWithZip(archive, source, {"a.txt", "docs/b.txt"}, "s3cret"));
    program_ = ProgramFromArchive(archive);
  }
  std::string program_;
};

TEST_F(EncryptedStubRunTest, AsksForThePasswordOnceAndKeepsIt) {
  ProgramRun run = RunIntoOut(program_, "s3cret\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // Two encrypted entries but one question: the password given for a.txt must be kept for
  // docs/b.txt.
  EXPECT_EQ(CountOf(run.output, "Enter password for file"), 1) << run.output;
  EXPECT_NE(run.output.find("Enter password for file a.txt"), std::string::npos);
  EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << "the password was echoed";
  EXPECT_EQ(ReadFileBytes(Out("docs/b.txt")), kBigContent);
  EXPECT_NE(run.output.find("2 files extracted!"), std::string::npos) << run.output;
}

// A wrong password whose check byte differs for the first entry: one wrong password in 256
// passes the cipher's one-byte check by chance, and the headers are random.
std::string PasswordThatFailsTheCheck(const std::string& program) {
  // The first candidate is nearly always the one returned. A candidate that happens to pass the
  // check is dropped for the next, and all hundred passing is so unlikely that the value after the
  // loop is there only to complete the function.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = "wrong" + std::to_string(attempt);
    ArchiveReader* reader = ArchiveReader::Open(program);
    // Without a reader no candidate can be tried, so the first is returned and the test that uses
    // it shows the failure.
    if (!reader) return candidate;
    // No GoToFirstEntry comes before this: the call relies on the reader standing on the first
    // entry after Open, the entry the stub asks about first.
    ArchiveResult opened = OpenCurrentEntry(reader, candidate.c_str());
    ArchiveReader::Close(reader);
    if (opened == WrongPassword) return candidate;
  }
  return "wrong";
}

TEST_F(EncryptedStubRunTest, AWrongOrMissingPasswordStopsTheExtraction) {
  WriteFileBytes(scratch_ / "password", "s3cret\n");
  // The stub reads an answer as a line, hence the line end.
  const std::string wrong = PasswordThatFailsTheCheck(program_) + "\n";
  struct Case {
    const char* what;
    std::string answers;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"wrong password", wrong, "", "Wrong password!"},
      {"end of input counts as Cancel", "", "", "No password!"},
      {"no questions and no password file", "s3cret\n", " -y", "No password!"},
  };
  // The third case sends the right password, yet must fail: with -y no question is asked, so the
  // input is not used. The password file in the scratch folder does not help either, as no
  // argument names it.
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    ProgramRun run = RunIntoOut(program_, one.answers, one.arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(one.message), std::string::npos) << run.output;
    // The total must be missing: unlike a CRC error, which spoils one entry and lets the run
    // finish, a password problem ends the run before its closing line.
    EXPECT_EQ(run.output.find("files extracted!"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Out("a.txt")));
    EXPECT_FALSE(fs::exists(Out("docs/b.txt")));
  }
}

TEST_F(EncryptedStubRunTest, APasswordFileAnswersWithoutQuestions) {
  // The line ends as on Windows. If only "\n" were cut off, the password would be "s3cret\r" and
  // be refused.
  WriteFileBytes(scratch_ / "password", "s3cret\r\n");
  ProgramRun run =
      RunIntoOut(program_, "", " -y --password-file " + ShellQuote(scratch_ / "password"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Enter password"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(Out("a.txt")), "alpha\n");
  EXPECT_EQ(ReadFileBytes(Out("docs/b.txt")), kBigContent);
}

// A password file is read only up to 64 KiB: a first line that ends within it is taken, a
// file without a line end there (a device, a file named by mistake) is refused.
TEST_F(EncryptedStubRunTest, APasswordFileIsReadOnlyUpTo64KiB) {
  // The first line ends at byte 7, well within the limit, so the 200,000 bytes after it must not
  // matter.
  WriteFileBytes(scratch_ / "long-tail", "s3cret\n" + std::string(200000, 'x'));
  // 65,537 is 64 * 1024 + 1, one byte more than is read, and none of them ends a line.
  WriteFileBytes(scratch_ / "no-line-end", std::string(65537, 'x'));
  struct Case {
    const char* what;
    std::string file;
    bool extracts;
  } cases[] = {
      {"a short first line of a long file", scratch_ / "long-tail", true},
      {"no line end in 64 KiB", scratch_ / "no-line-end", false},
      {"an endless device", "/dev/zero", false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    // Removes a.txt left by the case that extracts, which would otherwise make the later cases
    // fail their check that it is absent.
    fs::remove_all(Out());
    fs::create_directories(Out());
    ProgramRun run = RunIntoOut(program_, "", " -y --password-file " + ShellQuote(one.file));
    if (one.extracts) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(ReadFileBytes(Out("a.txt")), "alpha\n");
    } else {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.output.find("has no line end within its first 64 KiB"), std::string::npos)
          << run.output;
      EXPECT_FALSE(fs::exists(Out("a.txt")));
    }
  }
}

// Python runs the program on a terminal of its own (a pseudo-terminal), answers the folder
// question, presses Ctrl-C at the password question and reports the terminal's echo setting.
TEST_F(EncryptedStubRunTest, CtrlCAtThePasswordQuestionGivesTheTerminalItsEchoBack) {
  // The raw string passes \x03 on for Python to read. pty.fork makes the new terminal the child's
  // controlling one, so this byte arrives as Ctrl-C and not as plain input. The short sleep gives
  // the program time to go from printing the question to waiting for the answer. waitpid comes
  // before the echo setting is read, because the program puts it back as it ends. Field 3 of
  // tcgetattr holds the local modes, ECHO among them.
  const char* script = R"(
import os, pty, select, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], '-d', sys.argv[2]])
seen = b''
def wait_for(text):
    global seen
    deadline = time.time() + 10
    while text not in seen and time.time() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            try: seen += os.read(fd, 1024)
            except OSError: break
    return text in seen
if not wait_for(b'Enter password'): sys.exit('no question: %r' % seen)
time.sleep(0.2)
os.write(fd, b'\x03')
os.waitpid(pid, 0)
print('echo' if termios.tcgetattr(fd)[3] & termios.ECHO else 'silent')
)";
  ProgramRun run = RunProgram("python3", "-c " + ShellQuote(script) + " " +
                                             ShellQuote(program_) + " " + ShellQuote(Out()),
                              scratch_ / "run", "");
  // The status is that of the script, not of the interrupted program. It is non-zero when the
  // password question never came, as sys.exit with a text gives 1.
  ASSERT_EQ(run.status, 0) << run.output;
  // The whole output is compared, so a warning or traceback from Python fails the test too.
  EXPECT_EQ(run.output, "echo\n");
  EXPECT_FALSE(fs::exists(Out("a.txt")));
}

TEST_F(StubRunTest, CommandLineAndBrokenPrograms) {
  std::string program = ProgramOf({{"a.txt", "alpha\n"}});
  ProgramRun help = RunProgram(program, "--help", scratch_ / "run", "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("-d DIR"), std::string::npos) << help.output;
  // A command line that cannot be understood, by an unknown option or by -d without its folder,
  // gives 2, apart from the 1 of a broken program below.
  EXPECT_EQ(RunProgram(program, "--bogus", scratch_ / "run", "").status, 2);
  EXPECT_EQ(RunProgram(program, "-d", scratch_ / "run", "").status, 2);
  // A missing folder named with -d is an error, while the same folder given as an answer to the
  // question falls back to the current one. The empty `run` shows that no such fallback took place
  // here.
  ProgramRun missingFolder = RunProgram(program, "-d " + ShellQuote(Out("missing")), scratch_ / "run", "");
  EXPECT_NE(missingFolder.status, 0);
  EXPECT_TRUE(fs::is_empty(scratch_ / "run"));

  // The stub alone carries no archive.
  std::string bare = scratch_ / "bare.run";
  WriteFileBytes(bare, std::string(reinterpret_cast<const char*>(platform::EmbeddedStubBytes().data()),
                                  platform::EmbeddedStubBytes().size()));
  // The file was written as plain data, so it needs the execute right before it can be run.
  fs::permissions(bare, fs::perms::owner_all);
  // -y keeps the program from waiting for an answer, so the run gets to the message about the
  // archive with no input.
  ProgramRun corrupted = RunProgram(bare, "-y", scratch_ / "run", "");
  EXPECT_EQ(corrupted.status, 1);
  EXPECT_NE(corrupted.output.find("Corrupted file! Exiting..."), std::string::npos)
      << corrupted.output;
}

TEST_F(StubRunTest, TheStubNeedsOnlyTheCLibrary) {
  if (!HaveTool("ldd")) GTEST_SKIP() << "ldd is missing";
  std::string listing = scratch_ / "ldd.txt";
  RunCommand("ldd " + ShellQuote(KOLVANE_BINARY_DIR "/sfx/kolvane-sfx-stub") + " >" + ShellQuote(listing));
  std::string libraries = ReadFileBytes(listing);
  // Such a build links further libraries by design, so the list below would not hold for it.
  if (libraries.find("libasan") != std::string::npos)
    GTEST_SKIP() << "the sanitizer build links the sanitizer runtimes";
  // ldd prints one library a line. Only the kernel's vdso, the loader and libc itself are allowed;
  // a line for libstdc++.so, for one, matches none of the three and is reported.
  std::istringstream lines(libraries);
  for (std::string line; std::getline(lines, line);) {
    bool allowed = line.find("linux-vdso") != std::string::npos ||
                   line.find("ld-linux") != std::string::npos ||
                   line.find("libc.so") != std::string::npos;
    EXPECT_TRUE(allowed) << line;
  }
}

}  // namespace
}  // namespace kolvane::testing
