// The routes through temporary archives: adding to an existing archive, encrypting, what is
// left after failures, and peers reading the results.
#include <filesystem>

#include "control/control_errors.h"
#include "operations_add/add_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

class AddRouteTest : public AddFixture {
 protected:
  std::string zip = Path("arc/out.zip");
  void SetUp() override {
    fs::create_directories(dir.path() / "arc");
    MakeFile("in/one.txt", SampleText(5000));
    MakeFile("in/two.bin", RandomBytes(4000, 11));
    control.SetBasePath(T(dir.path().string() + "/in"));
  }
  int32_t Count() { return control.FileCount(); }
  std::vector<std::string> Temps() const { return LeftoverTemps(dir.File("arc")); }
};

TEST_F(AddRouteTest, MergeKeepsEarlierEntriesAndCommentAndReopensForReading) {
  ASSERT_EQ(control.CreateZip(T(zip), T("kept comment")), 0);
  ASSERT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.Close();
  std::string before = ReadFileBytes(zip);

  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  EXPECT_EQ(control.AddFile(T("two.bin"), T("c2")), 0);
  EXPECT_EQ(Count(), 2);  // the session reads the changed archive
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);  // the same name is added again
  EXPECT_EQ(Count(), 3);
  control.Close();

  std::string after = ReadFileBytes(zip);
  std::vector<StoredEntry> entries = ReadArchive(zip);
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"one.txt", "two.bin", "one.txt"}));
  EXPECT_EQ(entries[1].data, RandomBytes(4000, 11));
  EXPECT_EQ(entries[1].comment, "c2");
  // The first entry's local bytes are unchanged at the front.
  EXPECT_EQ(after.substr(0, entries[0].info.compressedSize + 30 + 7),
            before.substr(0, entries[0].info.compressedSize + 30 + 7));
  EXPECT_EQ(ArchiveCommentOf(zip), "kept comment");
  EXPECT_TRUE(Temps().empty());
  EXPECT_TRUE(UnzipTests(zip));
  EXPECT_TRUE(SevenZipTests(zip));
  EXPECT_TRUE(PeersExtract(zip, {{"two.bin", RandomBytes(4000, 11)}}));
}

TEST_F(AddRouteTest, PasswordOnAnEmptyNewArchiveEncryptsInPlaceWithItsComment) {
  control.SetPassword(T("secret"));
  ASSERT_EQ(control.CreateZip(T(zip), T("made here")), 0);
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  EXPECT_EQ(Count(), 1);  // open for reading now
  EXPECT_EQ(control.IsCrypted(0), true);
  EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);  // encrypted, then merged
  EXPECT_EQ(Count(), 2);
  control.SetPassword(T(""));
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);  // merged in the clear
  control.Close();

  std::vector<StoredEntry> entries = ReadArchive(zip, "secret");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].info.flags & FlagEncrypted, FlagEncrypted);
  EXPECT_EQ(entries[1].info.flags & FlagEncrypted, FlagEncrypted);
  EXPECT_EQ(entries[2].info.flags & FlagEncrypted, 0u);
  EXPECT_EQ(entries[0].data, SampleText(5000));
  EXPECT_EQ(entries[1].data, RandomBytes(4000, 11));
  EXPECT_EQ(ArchiveCommentOf(zip), "made here");
  EXPECT_TRUE(Temps().empty());
  EXPECT_TRUE(UnzipTests(zip, "secret"));
  EXPECT_TRUE(SevenZipTests(zip, "secret"));
  EXPECT_TRUE(PythonReads(zip, {{"one.txt", SampleText(5000)}, {"two.bin", RandomBytes(4000, 11)}},
                          "secret"));
  EXPECT_TRUE(PeersExtract(zip, {{"two.bin", RandomBytes(4000, 11)}}, "secret"));
}

TEST_F(AddRouteTest, PasswordOnAnArchiveBeingCreatedWithEntriesFinishesAndMergesIt) {
  ASSERT_EQ(control.CreateZip(T(zip), T("first comment")), 0);
  ASSERT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.SetPassword(T("pw"));
  EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
  EXPECT_EQ(Count(), 2);
  control.Close();
  std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].info.flags & FlagEncrypted, 0u);
  EXPECT_EQ(entries[1].info.flags & FlagEncrypted, FlagEncrypted);
  EXPECT_EQ(entries[1].data, RandomBytes(4000, 11));
  EXPECT_EQ(ArchiveCommentOf(zip), "first comment");
  EXPECT_TRUE(UnzipTests(zip, "pw"));
}

TEST_F(AddRouteTest, EmptyOpenedArchiveKeepsItsOwnCommentWhenEncrypted) {
  ASSERT_EQ(control.CreateZip(T(zip), T("its own")), 0);
  control.Close();
  ASSERT_EQ(control.CreateZip(T(Path("arc/other.zip")), T("other comment")), 0);
  control.Close();
  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  control.SetPassword(T("pw"));
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.Close();
  EXPECT_EQ(ArchiveCommentOf(zip), "its own");
  EXPECT_EQ(ReadArchive(zip, "pw").at(0).data, SampleText(5000));
}

// Every way a file can fail to be added after the route was chosen or before.
TEST_F(AddRouteTest, FailuresLeaveNoTemporaryFileAndLaterCallsStillAdd) {
  struct Case {
    const char* password;
    bool existing;
  } cases[] = {{"", true}, {"pw", false}, {"pw", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + (c.existing ? " existing" : " new"));
    fs::remove(zip);
    ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
    if (c.existing) {
      ASSERT_EQ(control.AddFile(T("one.txt"), T("")), 0);
      control.Close();
      ASSERT_EQ(control.OpenZip(T(zip)), 0);
    }
    control.SetPassword(T(c.password));
    // Skipped in the preprocessing event.
    handler->onPreprocess = [](Text&, Date&, int32_t&, Text&, int32_t& cancel) { cancel = 1; };
    EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
    handler->onPreprocess = nullptr;
    // Not there.
    EXPECT_EQ(control.AddFile(T("absent.bin"), T("")), -1);
    // Stopped in Status: the entry with its first block is still added.
    handler->onStatus = [](int32_t, int32_t& cancel) { cancel = -1; };
    EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
    handler->onStatus = nullptr;
    // A write error.
    handler->onPreprocess = [](Text& name, Date&, int32_t&, Text&, int32_t&) {
      name = Text(70000, u'n');
    };
    EXPECT_THROW(control.AddFile(T("two.bin"), T("")), AutomationError);
    handler->onPreprocess = nullptr;
    EXPECT_TRUE(Temps().empty());
    // And the archive still takes files at its path.
    EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
    control.Close();
    std::vector<StoredEntry> entries = ReadArchive(zip, c.password);
    std::vector<std::string> expected = {"two.bin", "one.txt"};
    if (c.existing) expected.insert(expected.begin(), "one.txt");
    EXPECT_EQ(NamesOf(entries), expected);
    EXPECT_EQ(entries.at(expected.size() - 2).data, RandomBytes(4000, 11).substr(0, 2048));
    for (const StoredEntry& entry : entries) EXPECT_EQ(entry.readResult, Ok) << entry.name;
    EXPECT_TRUE(Temps().empty());
  }
}

TEST_F(AddRouteTest, HandlersThatCloseOrReopenTheSession) {
  // Closing the session in the middle of a file's data: the entry cannot be written.
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  handler->onStatus = [this](int32_t, int32_t&) { control.Close(); };
  EXPECT_THROW(control.AddFile(T("one.txt"), T("")), AutomationError);
  handler->onStatus = nullptr;

  // The same on the merge route; no temporary archive stays behind.
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  ASSERT_EQ(control.AddFile(T("two.bin"), T("")), 0);
  control.Close();
  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  handler->onOverall = [this](int32_t, int32_t&) { control.Close(); };
  EXPECT_THROW(control.AddFile(T("one.txt"), T("")), AutomationError);
  handler->onOverall = nullptr;
  EXPECT_TRUE(Temps().empty());

  // Reading the archive from inside the events of a merge sees the archive as it was.
  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  int32_t seen = -1;
  handler->onStatus = [&](int32_t, int32_t&) { seen = control.FileCount(); };
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(control.FileCount(), 2);

  // A nested AddFile from ZipPreprocessFile adds its own entry first.
  handler->onStatus = nullptr;
  bool nested = false;
  handler->onPreprocess = [&](Text&, Date&, int32_t&, Text&, int32_t&) {
    if (nested) return;
    nested = true;
    control.AddFile(T("two.bin"), T(""));
  };
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.Close();
  EXPECT_EQ(NamesOf(ReadArchive(zip)),
            (std::vector<std::string>{"two.bin", "one.txt", "two.bin", "one.txt"}));
  EXPECT_TRUE(Temps().empty());
}

// While one archive is created and another read, the session's path names the one opened
// last. An encrypted entry joins that archive, counted and kept as it is; the other is
// finished.
TEST_F(AddRouteTest, EncryptedEntryInTheMixedSessionJoinsTheArchiveAtTheArchivePath) {
  std::string existing = Path("arc/existing.zip");
  ASSERT_EQ(control.CreateZip(T(existing), T("existing comment")), 0);
  ASSERT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.Close();
  ASSERT_EQ(control.CreateZip(T(zip), T("new")), 0);
  ASSERT_EQ(control.OpenZip(T(existing)), 0);  // reading beside creating
  control.SetPassword(T("pw"));
  EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
  EXPECT_EQ(control.FileCount(), 2);
  control.Close();
  EXPECT_EQ(NamesOf(ReadArchive(existing, "pw")), (std::vector<std::string>{"one.txt", "two.bin"}));
  EXPECT_EQ(ArchiveCommentOf(existing), "existing comment");
  EXPECT_TRUE(ReadArchive(zip).empty());
  EXPECT_EQ(ArchiveCommentOf(zip), "new");

  // A failed OpenZip leaves the session's path on a file that is no archive of the session:
  // the encrypted entry has nowhere safe to go, and that file is left alone.
  std::string notArchive = Path("arc/notes.txt");
  WriteFileBytes(notArchive, "not an archive");
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  EXPECT_THROW(control.OpenZip(T(notArchive)), AutomationError);
  EXPECT_THROW(control.AddFile(T("two.bin"), T("")), AutomationError);
  EXPECT_EQ(ReadFileBytes(notArchive), "not an archive");
  control.Close();  // the archive being created is written beside its file until then
  EXPECT_TRUE(Temps().empty());
}

TEST_F(AddRouteTest, AddingToArchivesMadeByPeersKeepsThemValid) {
  struct Peer {
    const char* tool;
    std::string command;
  } peers[] = {
      {"zip", "cd " + ShellQuote(dir.File("in")) + " && zip -q -X " + ShellQuote(zip) + " one.txt"},
      {"7zz", "cd " + ShellQuote(dir.File("in")) + " && 7zz a -tzip " + ShellQuote(zip) +
                  " one.txt >/dev/null"},
      {"python3", "cd " + ShellQuote(dir.File("in")) +
                      " && python3 -c \"import zipfile; z=zipfile.ZipFile('" + zip +
                      "','w',zipfile.ZIP_DEFLATED); z.write('one.txt'); z.comment=b'py'; z.close()\""},
  };
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.tool);
    if (!PeerAvailable(peer.tool)) continue;
    fs::remove(zip);
    ASSERT_EQ(RunCommand(peer.command), 0);
    ASSERT_EQ(control.OpenZip(T(zip)), 0);
    EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
    control.SetPassword(T("pw"));
    EXPECT_EQ(control.AddFile(T("two.bin"), T("")), 0);
    control.SetPassword(T(""));
    control.Close();
    EXPECT_TRUE(UnzipTests(zip, "pw"));
    EXPECT_TRUE(SevenZipTests(zip, "pw"));
    EXPECT_TRUE(PythonReads(zip, {{"one.txt", SampleText(5000)}, {"two.bin", RandomBytes(4000, 11)}},
                            "pw"));
    EXPECT_EQ(ReadArchive(zip, "pw").size(), 3u);
  }
}

}  // namespace
}  // namespace kolvane::testing

namespace kolvane::testing {
namespace {

// GrowInPlace: AddFile (plain or encrypted) appends to the archive's own file, whose hard
// links therefore stay; the copy refuses to split them. A replaced name takes the copy.
TEST_F(AddRouteTest, GrowInPlaceAddsToTheSameFileAndKeepsItsHardLinks) {
  EXPECT_FALSE(control.GetGrowInPlace());
  ASSERT_EQ(control.CreateZip(T(zip), T("kept comment")), 0);
  ASSERT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  control.Close();
  std::error_code error;
  fs::create_hard_link(zip, Path("arc/other-name.zip"), error);
  if (error) GTEST_SKIP() << "no hard links here";

  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  EXPECT_THROW(control.AddFile(T("two.bin"), T("")), AutomationError);  // the copy would split
  control.SetGrowInPlace(true);
  EXPECT_EQ(control.AddFile(T("two.bin"), T("c2")), 0);
  EXPECT_EQ(Count(), 2);  // the session reads the grown archive
  control.SetPassword(T("secret"));
  EXPECT_EQ(control.AddFile(T("one.txt"), T("")), 0);
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(control.IsCrypted(2));
  control.Close();

  EXPECT_EQ(fs::hard_link_count(zip), 2u);
  EXPECT_EQ(ReadFileBytes(zip), ReadFileBytes(Path("arc/other-name.zip")));
  std::vector<StoredEntry> entries = ReadArchive(zip, "secret");
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"one.txt", "two.bin", "one.txt"}));
  EXPECT_EQ(entries[1].comment, "c2");
  EXPECT_EQ(ArchiveCommentOf(zip), "kept comment");
  EXPECT_TRUE(Temps().empty());
  EXPECT_TRUE(UnzipTests(zip, "secret"));
  EXPECT_TRUE(PeersExtract(zip, {{"two.bin", RandomBytes(4000, 11)}}));
}

}  // namespace
}  // namespace kolvane::testing
