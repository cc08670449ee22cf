// MakeSFX: the program is the carried stub followed by the archive, unchanged, and readers
// (ours and the peers) find the archive behind the stub.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "archive/read/archive_reader.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/embedded_stub.h"
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "sfx/sfx_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// One entry at the top and one in a folder. The listing test compares names in this order.
const std::vector<NamedContent> kTwoEntries = {{"a.txt", "alpha\n"},
                                               {"docs/b.txt", std::string(5000, 'b')}};

std::string StubBytes() {
  std::span<const uint8_t> stub = platform::EmbeddedStubBytes();
  return std::string(reinterpret_cast<const char*>(stub.data()), stub.size());
}

unsigned CurrentUmask() {
  std::string status = ReadFileBytes("/proc/self/status");
  size_t at = status.find("Umask:");
  return at == std::string::npos ? 022 : std::stoul(status.substr(at + 6), nullptr, 8);
}

// Names in index order, so that comparing two lists also compares the order of the entries.
std::vector<std::string> ListWithControl(const std::string& path) {
  CKolvaneCtrl control;
  control.OpenZip(platform::AnsiToText(path));
  std::vector<std::string> names;
  for (int32_t i = 0; i < control.FileCount(); ++i)
    names.push_back(platform::TextToAnsi(control.Filename(i)));
  return names;
}

// Each test starts with the archive two.zip of kTwoEntries in a scratch folder.
class MakeSfxTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
  // two.zip being there.
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is missing";
    ASSERT_TRUE(WriteArchiveWithPython(archive, kTwoEntries));
  }
  // Counts what lies directly in the scratch folder, subfolders not entered. The tests use it to
  // notice a temporary file left behind, so a test that adds files must count them in.
  long FilesInScratch() const {
    return static_cast<long>(
        std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()));
  }

  // Must stay the first member: members are initialised in the order of declaration, and the two
  // paths below are built from it.
  TempDir scratch;
  std::string archive = scratch / "two.zip";
  std::string program = scratch / "two.run";
};

TEST_F(MakeSfxTest, ProgramIsTheBuiltStubFollowedByTheArchiveUnchanged) {
  ASSERT_EQ(MakeProgram(program, archive), 0);

  std::string stub = StubBytes();
  ASSERT_FALSE(stub.empty());
  // The copy carried inside the library must equal the stub in the build folder, byte for byte.
  EXPECT_EQ(stub, ReadFileBytes(KOLVANE_BINARY_DIR "/sfx/kolvane-sfx-stub"));
  std::string archiveBytes = ReadFileBytes(archive);
  std::string programBytes = ReadFileBytes(program);
  // Fatal on purpose: with a program shorter than the stub, the second compare below would throw
  // std::out_of_range instead of reporting a failure.
  ASSERT_EQ(programBytes.size(), stub.size() + archiveBytes.size());
  EXPECT_TRUE(programBytes.compare(0, stub.size(), stub) == 0);
  EXPECT_TRUE(programBytes.compare(stub.size(), std::string::npos, archiveBytes) == 0);

  auto mode = static_cast<unsigned>(fs::status(program).permissions()) & 0777;
  // The program gets the rights a newly built executable would have: 0755 less the umask, so 0755
  // under 022 and 0700 under 077.
  EXPECT_EQ(mode, 0755u & ~CurrentUmask());
  EXPECT_EQ(FilesInScratch(), 2);  // the archive and the program: no temporary file
}

TEST_F(MakeSfxTest, ReadersListTheSameEntriesBehindTheStub) {
  ASSERT_EQ(MakeProgram(program, archive), 0);

  EXPECT_EQ(ListWithControl(program), ListWithControl(archive));
  EXPECT_EQ(ListWithControl(program), (std::vector<std::string>{"a.txt", "docs/b.txt"}));
  ArchiveReader* reader = ArchiveReader::Open(program);
  ASSERT_NE(reader, nullptr);
  // The reader must count the whole stub, and nothing more, as bytes in front of the archive.
  EXPECT_EQ(reader->prefixLength, platform::EmbeddedStubBytes().size());
  ArchiveReader::Close(reader);

  // unzip warns (status 1) of the bytes in front of the archive, whose offsets stay relative
  // to its own start, and lists it all the same.
  // 7zz looks for an archive behind at most 8 MiB of other bytes; only a stub built with the
  // sanitizers (about 12 MiB) is larger, and 7zz is then left out with a note.
  constexpr size_t SevenZipSearchLimit = size_t{8} << 20;
  const bool stubWithinSevenZipReach = platform::EmbeddedStubBytes().size() <= SevenZipSearchLimit;
  if (!stubWithinSevenZipReach)
    std::cout << "[  NOTE    ] 7zz left out: this build's stub is larger than 7zz searches\n";
  struct Peer {
    std::string tool;
    std::string command;
    int worstStatus;
  } peers[] = {
      {"unzip", "unzip -l " + ShellQuote(program), 1},
      {stubWithinSevenZipReach ? "7zz" : "", "7zz l " + ShellQuote(program), 0},
      {"python3",
       "python3 -c \"import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())\" " +
           ShellQuote(program),
       0},
  };
  for (const Peer& peer : peers) {
    // The empty name given to 7zz for a large stub is tested before PeerAvailable, which would
    // mark the test as skipped.
    if (peer.tool.empty() || !PeerAvailable(peer.tool)) continue;
    SCOPED_TRACE(peer.tool);
    std::string listing = scratch / (peer.tool + ".txt");
    int status = RunCommand(peer.command + " >" + ShellQuote(listing) + " 2>&1");
    // unzip may end with 0 or 1, the others only with 0. A negative status is refused as well, and
    // the listing is checked in either case, since a warning must not hide a missing entry.
    EXPECT_TRUE(status >= 0 && status <= peer.worstStatus) << status;
    std::string output = ReadFileBytes(listing);
    EXPECT_NE(output.find("a.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("docs/b.txt"), std::string::npos) << output;
  }
}

TEST_F(MakeSfxTest, ReplacesAnExistingFileAndLeavesAnOpenSessionAlone) {
  std::string other = scratch / "other.zip";
  ASSERT_TRUE(WriteArchiveWithPython(other, {{"x.txt", "x"}, {"y.txt", "y"}, {"z.txt", "z"}}));
  WriteFileBytes(program, std::string(300000, 'o'));  // longer than the result
  // The old file has no execute right, so the one found at the end must come from MakeSFX and not
  // from the file replaced.
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);

  CKolvaneCtrl control;
  control.OpenZip(platform::AnsiToText(other));
  EXPECT_EQ(control.Filename(1), u"y.txt");  // entry 1 current
  // Run on the control that has other.zip open. The names asked for afterwards, one after and one
  // before the current entry, show that the session still reads its own archive.
  EXPECT_EQ(control.MakeSFX(platform::AnsiToText(program), platform::AnsiToText(archive)), 0);
  EXPECT_EQ(control.FileCount(), 3);
  EXPECT_EQ(control.Filename(2), u"z.txt");
  EXPECT_EQ(control.Filename(0), u"x.txt");

  // The exact size shows that nothing of the old content is left after the new.
  EXPECT_EQ(fs::file_size(program), platform::EmbeddedStubBytes().size() + fs::file_size(archive));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Each case compares the folder's count before and after, so both a partial program and a
// temporary file would show. The last case aims at a file that exists, whose content must survive.
TEST_F(MakeSfxTest, FailuresReturnMinusOneAndLeaveNothingBehind) {
  std::string notArchive = scratch / "notes.txt";
  WriteFileBytes(notArchive, std::string(1000, 'n'));
  std::string existing = scratch / "existing.run";
  WriteFileBytes(existing, "previous content");

  struct Case {
    const char* what;
    std::string program;
    std::string archive;
  } cases[] = {
      {"missing archive", scratch / "a.run", scratch / "missing.zip"},
      {"not an archive", scratch / "b.run", notArchive},
      {"folder of the program missing", scratch / "no/such/c.run", archive},
      {"program path is a folder", scratch.path().string(), archive},
      {"existing program kept on failure", existing, notArchive},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    long before = FilesInScratch();
    CKolvaneCtrl control;
    EXPECT_EQ(control.MakeSFX(platform::AnsiToText(one.program),
                              platform::AnsiToText(one.archive)),
              -1);
    EXPECT_EQ(FilesInScratch(), before);
  }
  EXPECT_FALSE(fs::exists(scratch / "a.run"));
  EXPECT_FALSE(fs::exists(scratch / "b.run"));
  EXPECT_EQ(ReadFileBytes(existing), "previous content");
}

// Makes one step of MakeSFX fail at a time, for a new target and for an existing one. The number
// is that of the failing call at its point: Write 1 is the stub and Write 2 the archive copied
// after it.
TEST_F(MakeSfxTest, AFailedStepLeavesNoPartialProgram) {
  std::string fresh = scratch / "fresh.run";
  std::string existing = scratch / "existing.run";
  WriteFileBytes(existing, "previous content");

  struct Case {
    const char* what;
    platform::FaultPoint point;
    int call;
  } cases[] = {
      {"temporary file", platform::FaultPoint::CreateTemp, 1},
      {"stub write", platform::FaultPoint::Write, 1},
      {"archive copy", platform::FaultPoint::Write, 2},
      {"flush", platform::FaultPoint::Flush, 1},
      {"rename", platform::FaultPoint::Rename, 1},
  };
  for (const Case& one : cases) {
    for (const std::string& target : {fresh, existing}) {
      SCOPED_TRACE(std::string(one.what) + " " + target);
      platform::ResetFaults();
      platform::InjectFault(one.point, one.call);
      int status = MakeProgram(target, archive);
      // Shows that the step was reached, so that the -1 below cannot come from an earlier failure.
      // Read before the faults are reset, while the count is still that of this run.
      EXPECT_GE(platform::FaultPointCalls(one.point), one.call);
      platform::ResetFaults();
      EXPECT_EQ(status, -1);
      EXPECT_FALSE(fs::exists(fresh));
      EXPECT_EQ(ReadFileBytes(existing), "previous content");
      // two.zip and existing.run; anything more would be the new program or a temporary file.
      EXPECT_EQ(FilesInScratch(), 2);
    }
  }
}

}  // namespace
}  // namespace kolvane::testing
