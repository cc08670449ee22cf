// AddFile through the control with a connected handler: routes, arguments, events, errors.
#include <algorithm>
#include <filesystem>
#include <map>

#include "archive/read/archive_reader.h"
#include "control/control_errors.h"
#include "kolvane/date_conversion.h"
#include "operations_add/add_fixture.h"
#include "platform/file_system.h"
#include "support/folder_open_counter.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// Keeps only the nine rwx bits, so set-id and sticky bits do not disturb the comparison with the
// stored mode. A missing path gives 0.
uint32_t PermissionsOf(const std::string& path) {
  return static_cast<uint32_t>(fs::status(path).permissions()) & 0777;
}

class AddFileTest : public AddFixture {
 protected:
  std::string zip = Path("out.zip");
  // An ASSERT in a helper leaves only the helper: if CreateZip fails, the failure is recorded but
  // the calling test runs on.
  void Create(const std::string& comment = "") { ASSERT_EQ(control.CreateZip(T(zip), T(comment)), 0); }
  // Closes before reading, since an archive being created reaches its own path only when the
  // session ends. A test that goes on afterwards must open or create again.
  std::vector<StoredEntry> Finish() {
    control.Close();
    return ReadArchive(zip);
  }
};

TEST_F(AddFileTest, DirectRouteStoresDataNamesTimesAndAttributes) {
  MakeFile("a.txt", SampleText(10000));
  MakeFile("b.bin", RandomBytes(3000, 7));
  ASSERT_TRUE(platform::SetLastWriteTime(Path("a.txt"), {2004, 7, 15, 13, 45, 58}));
  Create("archive comment");
  control.SetCompressionLevel(9);
  EXPECT_EQ(control.AddFile(T(Path("a.txt")), T("entry comment")), 0);
  EXPECT_EQ(control.AddFile(T(Path("b.bin")), T("")), 0);
  std::vector<StoredEntry> entries = Finish();
  ASSERT_EQ(entries.size(), 2u);
  std::string relative = Path("a.txt").substr(1);  // the root is not stored
  EXPECT_EQ(entries[0].name, relative);
  EXPECT_EQ(entries[0].data, SampleText(10000));
  EXPECT_EQ(entries[0].comment, "entry comment");
  EXPECT_EQ(entries[0].info.compressionMethod, MethodDeflated);
  // Made on Unix: the attribute word in the low byte, the file's mode in the high half.
  EXPECT_EQ(entries[0].info.externalAttributes & 0xffff, platform::AttributeArchive);
  // 0100000 is the Unix file-type bit for a regular file, above the permission bits: a file of
  // mode 0644 is expected as 0100644.
  EXPECT_EQ(entries[0].info.externalAttributes >> 16, 0100000u | PermissionsOf(Path("a.txt")));
  EXPECT_EQ(entries[0].info.versionMadeBy >> 8, 3u);
  EXPECT_EQ(entries[0].info.internalAttributes, 0u);
  EXPECT_EQ(entries[0].info.entryTime.year, 2004);
  EXPECT_EQ(entries[0].info.entryTime.month, 7);
  EXPECT_EQ(entries[0].info.entryTime.second, 58);
  EXPECT_EQ(entries[1].data, RandomBytes(3000, 7));
  EXPECT_EQ(ArchiveCommentOf(zip), "archive comment");
  EXPECT_TRUE(UnzipTests(zip));
  EXPECT_TRUE(SevenZipTests(zip));
  EXPECT_TRUE(PythonReads(zip, {{relative, SampleText(10000)}}));
  EXPECT_TRUE(PeersExtract(zip, {{relative, SampleText(10000)}}));
}

// Data goes through in blocks of 2048 bytes, with a Status and then an OverallStatus event after
// each, and percentages are rounded down. For 5000 bytes: 2048/5000 is 40, 4096/5000 is 81, and
// the short last block gives 100.
TEST_F(AddFileTest, StatusAndOverallProgressFollowTheBlocks) {
  MakeFile("five.txt", std::string(5000, 'x'));
  MakeFile("one.txt", std::string(1000, 'y'));
  MakeFile("three.txt", std::string(3000, 'z'));
  MakeFile("empty.txt", "");
  control.SetBasePath(T(dir.path().string()));
  Create();
  EXPECT_EQ(control.AddFile(T("five.txt"), T("")), 0);
  EXPECT_EQ(handler->log, (std::vector<std::string>{"Z five.txt", "S five.txt 40", "O five.txt 40",
                                                    "S five.txt 81", "O five.txt 81",
                                                    "S five.txt 100", "O five.txt 100"}));
  handler->log.clear();
  // The total spans the files of the call, 1000 + 3000 = 4000 bytes: 1000/4000 is 25, (1000 +
  // 2048)/4000 is 76, then 100.
  EXPECT_EQ(control.AddFile(T("one.txt ; three.txt"), T("")), 0);
  EXPECT_EQ(handler->Lines("O"), (std::vector<std::string>{"O one.txt 25", "O three.txt 76",
                                                           "O three.txt 100"}));
  handler->log.clear();
  EXPECT_EQ(control.AddFile(T("empty.txt"), T("")), 0);
  EXPECT_EQ(handler->log, std::vector<std::string>{"Z empty.txt"});
  std::vector<StoredEntry> entries = Finish();
  EXPECT_EQ(NamesOf(entries),
            (std::vector<std::string>{"five.txt", "one.txt", "three.txt", "empty.txt"}));
  EXPECT_EQ(entries[3].info.uncompressedSize, 0u);
}

// The two cancels differ. In Status it cuts the file after the block just reported and keeps what
// was written as an entry; in ZipPreprocessFile it drops the file altogether. Neither ends the
// call, which goes on to the next file and returns 0.
TEST_F(AddFileTest, CancelInStatusKeepsTheFirstBlockCancelInPreprocessSkips) {
  std::string data = RandomBytes(5000, 3);
  MakeFile("d/big.bin", data);
  MakeFile("d/skip.bin", "skipped");
  MakeFile("d/keep.bin", "kept");
  control.SetBasePath(T(dir.path().string()));
  handler->onStatus = [](int32_t, int32_t& cancel) { cancel = 1; };  // 1 stops as -1 does
  handler->onPreprocess = [](Text& name, Date&, int32_t&, Text&, int32_t& cancel) {
    if (A(name) == "d/skip.bin") cancel = -1;
  };
  Create();
  EXPECT_EQ(control.AddFile(T("d/*.bin"), T("")), 0);
  EXPECT_EQ(handler->Lines("S"), (std::vector<std::string>{"S d/big.bin 40", "S d/keep.bin 100"}));
  std::vector<StoredEntry> entries = Finish();
  ASSERT_EQ(NamesOf(entries), (std::vector<std::string>{"d/big.bin", "d/keep.bin"}));
  EXPECT_EQ(entries[0].data, data.substr(0, 2048));
  EXPECT_EQ(entries[0].readResult, Ok);  // its CRC-32 is that of the 2,048 bytes
}

TEST_F(AddFileTest, HostChangesToNameDateAttributesAndCommentAreStored) {
  MakeFile("f.txt", "content");
  Date chosen = CalendarTimeToDate({2010, 3, 4, 5, 6, 8});
  // The event hands its arguments over by reference, and what the handler leaves in them is
  // stored: the comment set here wins over the one passed to AddFile.
  handler->onPreprocess = [&](Text& name, Date& date, int32_t& attributes, Text& comment,
                              int32_t&) {
    // Drive and backslashes stay in a name set here, unlike in an AddFile argument, whose
    // backslashes are stored as slashes.
    name = T("C:\\renamed\\by host.txt");
    date = chosen;
    attributes = 0x21;
    comment = T("host comment");
  };
  Create();
  EXPECT_EQ(control.AddFile(T(Path("f.txt")), T("mine")), 0);
  std::vector<StoredEntry> entries = Finish();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "C:\\renamed\\by host.txt");  // exactly as returned
  EXPECT_EQ(entries[0].comment, "host comment");
  // The host's word in the low byte; its read-only bit takes the write bits off the mode.
  EXPECT_EQ(entries[0].info.externalAttributes & 0xffff, 0x21u);
  EXPECT_EQ((entries[0].info.externalAttributes >> 16) & 0222, 0u);
  EXPECT_EQ(entries[0].info.entryTime.year, 2010);
  EXPECT_EQ(entries[0].info.entryTime.day, 4);
  EXPECT_EQ(entries[0].info.entryTime.second, 8);
}

// A DOS date counts years from 1980 in seven bits, so it ends with 2107. 1975 goes to the lowest
// moment and 2150 to the highest, and both files are still added.
TEST_F(AddFileTest, TimesOutsideTheDosRangeAreClamped) {
  MakeFile("old.txt", "o");
  MakeFile("new.txt", "n");
  ASSERT_TRUE(platform::SetLastWriteTime(Path("old.txt"), {1975, 5, 5, 5, 5, 5}));
  ASSERT_TRUE(platform::SetLastWriteTime(Path("new.txt"), {2150, 5, 5, 5, 5, 5}));
  Create();
  control.AddFile(T(Path("old.txt")), T(""));
  control.AddFile(T(Path("new.txt")), T(""));
  std::vector<StoredEntry> entries = Finish();
  ASSERT_EQ(entries.size(), 2u);
  // The date is the high word, year << 9 | month << 5 | day: year 0, month 1, day 1 give 0x0021,
  // and the time word is 0.
  EXPECT_EQ(entries[0].info.dosDateTime, 0x00210000u);  // 1980-01-01 00:00:00
  // 0xff9f is year 127 (1980 + 127 = 2107), month 12, day 31; 0xbf7d is hour 23, minute 59 and 29
  // two-second steps, hence 58.
  EXPECT_EQ(entries[1].info.dosDateTime, 0xff9fbf7du);  // 2107-12-31 23:59:58
}

struct ArgumentCase {
  const char* argument;
  const char* basePath;  // "@" stands for the test folder
  bool preservePaths;
  bool subfolders;
  std::vector<std::string> names;
};

// Each argument returns 0, even one that is blank or matches nothing. Items are split at
// semicolons and trimmed, an empty item ends the list (tree/b.dat after the double semicolon is
// not added), and with paths off two files may both be stored as a.txt.
TEST_F(AddFileTest, ArgumentsFoldersPatternsAndPaths) {
  MakeFile("tree/a.txt", "a");
  MakeFile("tree/b.dat", "b");
  MakeFile("tree/sub/c.txt", "c");
  MakeFile("tree/sub/deeper/a.txt", "a2");
  fs::create_directories(dir.path() / "tree/empty");
  const std::string base = dir.path().string() + "/";
  const ArgumentCase cases[] = {
      {"tree", "@", true, false, {"tree/a.txt", "tree/b.dat"}},
      {"tree/", "@", true, false, {"tree/a.txt", "tree/b.dat"}},
      {"tree\\", "@", true, true,
       {"tree/a.txt", "tree/b.dat", "tree/sub/c.txt", "tree/sub/deeper/a.txt"}},
      {"tree\\*.txt", "@", true, true, {"tree/a.txt", "tree/sub/c.txt", "tree/sub/deeper/a.txt"}},
      {"tree/*.txt", "@", false, true, {"a.txt", "c.txt", "a.txt"}},
      {"tree/?.dat", "@", true, true, {"tree/b.dat"}},
      {"tree/*.none", "@", true, true, {}},
      {"  tree/a.txt  ", "@", true, false, {"tree/a.txt"}},
      {"tree/a.txt;;tree/b.dat", "@", true, false, {"tree/a.txt"}},
      {"tree/a.txt ; tree/sub", "@", false, false, {"a.txt", "c.txt"}},
      {"", "@", true, true, {}},
      {"   ", "@", true, true, {}},
  };
  int index = 0;
  for (const ArgumentCase& c : cases) {
    // Each case writes its own archive, placed beside tree and not inside it, so one case's output
    // cannot turn up among another's files.
    std::string zipPath = Path("case" + std::to_string(index++) + ".zip");
    control.SetBasePath(T(std::string(c.basePath) == "@" ? base : c.basePath));
    control.SetPreservePaths(c.preservePaths);
    control.SetProcessSubfolders(c.subfolders);
    ASSERT_EQ(control.CreateZip(T(zipPath), T("")), 0);
    EXPECT_EQ(control.AddFile(T(c.argument), T("")), 0) << c.argument;
    control.Close();
    EXPECT_EQ(NamesOf(ReadArchive(zipPath)), c.names) << c.argument;
  }
}

// The sizes add up to 10000 + 40000 + 50000 = 100000 bytes, and the empty file in other adds
// nothing. So a.txt must end at exactly 10 percent, which needs the full total before the later
// files are read.
TEST_F(AddFileTest, AFolderIsListedOncePerCall) {
  MakeFile("tree/a.txt", std::string(10000, 'a'));
  MakeFile("tree/sub/c.txt", std::string(40000, 'c'));
  MakeFile("tree/sub/deeper/d.txt", std::string(50000, 'd'));
  MakeFile("other/e.txt", "");
  const std::vector<fs::path> folders = {dir.path() / "tree", dir.path() / "tree/sub",
                                         dir.path() / "tree/sub/deeper", dir.path() / "other"};
  FolderOpenCounter counter(folders);
  if (!counter.Watching(folders.size())) GTEST_SKIP() << "inotify is not available";
  control.SetBasePath(T(dir.path().string()));
  control.SetProcessSubfolders(true);
  const std::map<std::string, int> eachOnce = {{"tree", 1}, {"sub", 1}, {"deeper", 1}};
  struct Case {
    const char* argument;
    int32_t threads;
    std::map<std::string, int> opens;
  } cases[] = {
      {"tree", 1, eachOnce},
      {"tree", 4, eachOnce},  // the files encoded ahead come from the same listing
      {"tree\\*.txt", 1, eachOnce},
      {"other;tree", 4, {{"other", 1}, {"tree", 1}, {"sub", 1}, {"deeper", 1}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    control.SetThreads(c.threads);
    zip = Path("once" + std::to_string(index++) + ".zip");
    Create();
    // The result is dropped on purpose: this clears the opens seen so far, so that the Take after
    // AddFile holds those of the one call.
    counter.Take();
    handler->log.clear();
    EXPECT_EQ(control.AddFile(T(c.argument), T("")), 0);
    EXPECT_EQ(counter.Take(), c.opens) << c.argument << " threads " << c.threads;
    // The total is still the sum over the files.
    const std::vector<std::string> overall = handler->Lines("O");
    EXPECT_NE(std::find(overall.begin(), overall.end(), "O tree/a.txt 10"), overall.end());
    ASSERT_FALSE(overall.empty());
    EXPECT_EQ(overall.back(), "O tree/sub/deeper/d.txt 100") << c.argument;
    // The argument that begins with other also brings in the empty e.txt, hence four entries
    // instead of three.
    EXPECT_EQ(NamesOf(Finish()).size(), std::string(c.argument).find("other") == 0 ? 4u : 3u);
  }
}

TEST_F(AddFileTest, AbsoluteArgumentGetsNoBasePathAndIsStoredRelative) {
  MakeFile("abs/x.txt", "x");
  control.SetBasePath(T("/nonexistent/base"));
  Create();
  EXPECT_EQ(control.AddFile(T(Path("abs/x.txt")), T("")), 0);
  EXPECT_EQ(control.AddFile(T("x.txt"), T("")), -1);  // relative: looked for under the base
  EXPECT_EQ(NamesOf(Finish()), std::vector<std::string>{Path("abs/x.txt").substr(1)});
}

TEST_F(AddFileTest, NamesWithListAndPatternCharactersAreAddedAsFound) {
  MakeFile("odd/semi;colon.txt", "1");
  MakeFile("odd/star*name.txt", "2");
  MakeFile("odd/ spaced .txt", "3");
  control.SetBasePath(T(dir.path().string()));
  Create();
  // Only the argument is split, trimmed and matched as a pattern. These names come out of the
  // folder listing, so a semicolon, star or outer space in them is taken literally.
  EXPECT_EQ(control.AddFile(T("odd"), T("")), 0);
  EXPECT_EQ(NamesOf(Finish()), (std::vector<std::string>{"odd/ spaced .txt", "odd/semi;colon.txt",
                                                         "odd/star*name.txt"}));
}

TEST_F(AddFileTest, SymbolicLinksAreFollowedAndCyclesStop) {
  MakeFile("loop/f.txt", "f");
  MakeFile("elsewhere/g.txt", "g");
  // A link to its own parent folder: followed blindly, the walk would find loop/again/again and so
  // on without end. Nothing is taken through it even once.
  fs::create_directory_symlink(dir.path() / "loop", dir.path() / "loop/again");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "loop/other");
  // A dangling link met inside a folder is passed over and the call still returns 0; named
  // directly as an argument it gives -1, as ErrorsAndResults shows.
  fs::create_symlink(dir.path() / "missing", dir.path() / "loop/broken.txt");
  control.SetBasePath(T(dir.path().string()));
  Create();
  EXPECT_EQ(control.AddFile(T("loop"), T("")), 0);
  // g.txt lies one folder down and no SetProcessSubfolders call precedes this, so the result rests
  // on that setting being on by default.
  EXPECT_EQ(NamesOf(Finish()), (std::vector<std::string>{"loop/f.txt", "loop/other/g.txt"}));
}

TEST_F(AddFileTest, TheArchiveBeingCreatedIsNotAddedToItself) {
  MakeFile("self/a.txt", "a");
  zip = Path("self/out.zip");
  control.SetBasePath(T(dir.path().string()));
  Create();
  EXPECT_EQ(control.AddFile(T("self"), T("")), 0);
  EXPECT_EQ(NamesOf(Finish()), std::vector<std::string>{"self/a.txt"});

  // Nor is the archive that a merge or an encryption rewrites.
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(password);
    ASSERT_EQ(control.OpenZip(T(zip)), 0);
    control.SetPassword(T(password));
    EXPECT_EQ(control.AddFile(T("self"), T("")), 0);
    // Every pass adds a.txt once more to the archive the last one left, so the count goes 1, 2, 3.
    // A higher count would mean that out.zip was taken in too.
    EXPECT_EQ(control.FileCount(), password[0] == '\0' ? 2 : 3);
    EXPECT_EQ(control.Filename(control.FileCount() - 1), T("self/a.txt"));
    control.Close();
  }
}

// Nor are the files a rewrite of the archive keeps beside it while the walk runs (the lock
// and journal of a change in place, known by their names in its folder) or a link to it;
// a file of another archive's name, or of such a name in another folder, is added.
TEST_F(AddFileTest, TheRewriteFilesOfTheArchiveAreNotAdded) {
  MakeFile("self/a.txt", "a");
  // The name is that of a lock for out.zip, but the file lies in sub and not beside the archive,
  // so it counts as an ordinary file.
  MakeFile("self/sub/.out.zip.kolvane-lock", "x");
  MakeFile("self/.other.zip.kolvane-lock", "x");
  zip = Path("self/out.zip");
  control.SetBasePath(T(dir.path().string()));
  Create();
  Finish();
  fs::create_symlink("out.zip", Path("self/link-to-out.zip"));
  control.SetGrowInPlace(true);
  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  EXPECT_EQ(control.AddFile(T("self"), T("")), 0);
  EXPECT_EQ(NamesOf(Finish()), (std::vector<std::string>{"self/.other.zip.kolvane-lock",
                                                        "self/a.txt",
                                                        "self/sub/.out.zip.kolvane-lock"}));
}

TEST_F(AddFileTest, ErrorsAndResults) {
  try {
    control.AddFile(T("x"), T(""));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), ErrorZipNotOpen);
    EXPECT_EQ(A(error.description()), "ZIP not open");
  }
  MakeFile("ok.txt", "ok");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.txt");
  control.SetBasePath(T(dir.path().string()));
  Create();
  EXPECT_EQ(control.AddFile(T("missing.txt"), T("")), -1);
  EXPECT_EQ(control.AddFile(T("dangling.txt"), T("")), -1);
  // ok.txt is not reached here, while in the next call it is added before the failure and stays in
  // the archive.
  EXPECT_EQ(control.AddFile(T("missing.txt;ok.txt"), T("")), -1);  // the first failure ends it
  EXPECT_EQ(control.AddFile(T("ok.txt;missing.txt"), T("")), -1);
  EXPECT_EQ(control.AddFile(T("nothing*"), T("")), 0);
  // A name the format cannot hold fails the write.
  handler->onPreprocess = [](Text& name, Date&, int32_t&, Text&, int32_t&) {
    // A ZIP header keeps the length of the name in 16 bits, at most 65535 bytes; 70000 letters
    // cannot fit.
    name = Text(70000, u'n');
  };
  try {
    control.AddFile(T("ok.txt"), T(""));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), ErrorDeviceIo);
    EXPECT_EQ(A(error.description()), "Write error");
  }
  handler->onPreprocess = nullptr;
  EXPECT_EQ(control.AddFile(T("ok.txt"), T("")), 0);  // the session goes on
  // One ok.txt is from the call that failed on its second item, the other from the last call; the
  // failed write left no entry.
  EXPECT_EQ(NamesOf(Finish()), (std::vector<std::string>{"ok.txt", "ok.txt"}));
}

TEST_F(AddFileTest, OverallProgressEndsWithEveryTopLevelCall) {
  MakeFile("p.txt", std::string(3000, 'p'));
  control.SetBasePath(T(dir.path().string()));
  Create();
  handler->onPreprocess = [](Text& name, Date&, int32_t&, Text&, int32_t&) {
    name = Text(70000, u'n');
  };
  EXPECT_THROW(control.AddFile(T("p.txt"), T("")), AutomationError);
  handler->onPreprocess = nullptr;
  handler->log.clear();
  EXPECT_EQ(control.AddFile(T("p.txt"), T("")), 0);  // a fresh top-level call, own total
  // 2048/3000 is 68, then 100. Had the 3000 bytes of the failed call stayed in the total, the
  // first line would read 34.
  EXPECT_EQ(handler->Lines("O"), (std::vector<std::string>{"O p.txt 68", "O p.txt 100"}));
}

}  // namespace
}  // namespace kolvane::testing
