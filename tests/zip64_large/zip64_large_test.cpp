// Archives past the 32-bit limits: entries of 4.5 GiB, local headers past 4 GiB, written by
// peers and by us, read, tested, extracted and rewritten. The data is zeros (sparse files,
// deflated at level 1) so that each archive costs seconds. The stored cases and the one
// extraction of 4.5 GiB write that much to disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t FourAndAHalfGiB = 4608ull << 20;
constexpr uint64_t PastFourGiB = (4ull << 30) + (64ull << 20);  // 4 GiB + 64 MiB
const std::string SmallText = "the small entry, written after the big one\n";

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

void MakeSparseFile(const std::string& path, uint64_t size) {
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
}

struct Expected {
  std::string name;
  uint64_t size;
};

// Python's zipfile: the names and exact sizes, then testzip() over every entry's data.
const char kPythonCheck[] = R"(
import sys, zipfile
path, expected = sys.argv[1], dict((a.rsplit('=', 1)[0], int(a.rsplit('=', 1)[1])) for a in sys.argv[2:])
with zipfile.ZipFile(path) as z:
    sizes = {i.filename: i.file_size for i in z.infolist()}
    if sizes != expected: sys.exit('sizes %r' % sizes)
    bad = z.testzip()
    if bad is not None: sys.exit('testzip failed on %r' % bad)
)";

// Each installed peer tests the whole archive and lists every entry with its exact size.
// The failures, one line each; empty when all agree.
std::string PeerFailures(const TempDir& dir, const std::string& archive,
                         const std::vector<Expected>& entries) {
  std::string failures;
  const std::string quoted = ShellQuote(archive);
  auto run = [&](const char* tool, const std::string& command) {
    if (PeerAvailable(tool) && RunCommand(command) != 0) failures += std::string(tool) + ": " + command + "\n";
  };
  run("unzip", "unzip -tqq " + quoted + " >/dev/null");
  // 7-Zip reports header problems as warnings with a nonzero status.
  run("7zz", "7zz t -bd " + quoted + " >/dev/null");
  std::string script = dir.File("check.py");
  WriteFileBytes(script, kPythonCheck);
  std::string arguments;
  for (const Expected& entry : entries) {
    arguments += ' ';
    arguments += ShellQuote(entry.name + "=" + std::to_string(entry.size));
  }
  run("python3", "python3 " + ShellQuote(script) + " " + quoted + arguments);
  for (const Expected& entry : entries) {
    run("bsdtar", "bsdtar -tvf " + quoted + " " + ShellQuote(entry.name) + " | grep -q ' " +
                      std::to_string(entry.size) + " '");
    run("unzip", "unzip -Z -l " + quoted + " " + ShellQuote(entry.name) + " | grep -q ' " +
                     std::to_string(entry.size) + " '");
  }
  return failures;
}

// The control lists exactly `entries` with their 64-bit sizes and tests every one.
void ExpectControlReads(const std::string& archive, const std::vector<Expected>& entries) {
  CKolvaneCtrl control;
  ASSERT_EQ(control.OpenZip(T(archive)), 0);
  ASSERT_EQ(control.FileCount(), static_cast<int32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const int32_t rec = static_cast<int32_t>(i);
    EXPECT_EQ(control.Filename(rec), T(entries[i].name));
    EXPECT_EQ(control.FileSize64(rec), static_cast<int64_t>(entries[i].size));
    // The 32-bit member keeps its field's value: all ones for sizes that need ZIP64.
    EXPECT_EQ(control.FileSize(rec), entries[i].size >= 0xffffffffu
                                         ? -1
                                         : static_cast<int32_t>(entries[i].size));
    EXPECT_EQ(control.TestFile(T(entries[i].name)), 0);
  }
  control.Close();
}

// Our writer with one entry of `size` zero bytes between two small ones.
void WriteZeroArchive(const std::string& path, uint64_t size, int32_t method, bool sizeKnown) {
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  CalendarTime time{2001, 6, 15, 14, 30, 0};
  ASSERT_EQ(writer->OpenEntry({.name = "before.txt",
                               .time = time,
                               .externalAttributes = 0x20,
                               .method = 8,
                               .level = 6}),
            Ok);
  ASSERT_EQ(writer->WriteEntryData(SmallText.data(), static_cast<uint32_t>(SmallText.size())), Ok);
  ArchiveWriter::NewEntry big{
      .name = "big.bin", .time = time, .externalAttributes = 0x20, .method = method, .level = 1};
  if (sizeKnown) big.expectedSize = size;
  ASSERT_EQ(writer->OpenEntry(big), Ok);
  const std::string block(1 << 20, '\0');
  for (uint64_t done = 0; done < size; done += block.size())
    ASSERT_EQ(writer->WriteEntryData(block.data(), static_cast<uint32_t>(block.size())), Ok);
  ASSERT_EQ(
      writer->OpenEntry(
          {.name = "after.txt", .time = time, .externalAttributes = 0x20, .method = 8, .level = 6}),
      Ok);
  ASSERT_EQ(writer->WriteEntryData(SmallText.data(), static_cast<uint32_t>(SmallText.size())), Ok);
  ASSERT_EQ(ArchiveWriter::Close(writer, "written past 4 GiB"), Ok);
}

// Checks what the control makes of a peer's archive of big.bin (`bigSize` zero bytes) and
// small.txt: exact sizes, every entry tested, small.txt extracted exactly, and with
// `extractBig` big.bin too, to every byte.
void ExpectPeerArchiveRead(const TempDir& dir, uint64_t bigSize, bool extractBig) {
  const std::vector<Expected> entries = {{"big.bin", bigSize}, {"small.txt", SmallText.size()}};
  ExpectControlReads(dir.File("out.zip"), entries);
  CKolvaneCtrl control;
  ASSERT_EQ(control.OpenZip(T(dir.File("out.zip"))), 0);
  control.SetBasePath(T(dir.File("x")));
  EXPECT_EQ(control.ExtractFile(T("small.txt")), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("x/small.txt")), SmallText);
  if (!extractBig) return;
  EXPECT_EQ(control.ExtractFile(T("big.bin")), 0);
  control.Close();
  ASSERT_EQ(fs::file_size(dir.File("x/big.bin")), bigSize);
  std::ifstream in(dir.File("x/big.bin"), std::ios::binary);
  std::vector<char> block(1 << 20);
  bool allZero = true;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) allZero = allZero && block[i] == 0;
  }
  EXPECT_TRUE(allZero);
}

// Runs `command` in a folder holding big.bin (sparse, `bigSize` bytes) and small.txt; the
// command writes out.zip there. false when the tool is missing.
bool MakePeerArchive(const TempDir& dir, const char* tool, uint64_t bigSize,
                     const std::string& command) {
  if (!HaveTool(tool)) return false;
  MakeSparseFile(dir.File("big.bin"), bigSize);
  WriteFileBytes(dir.File("small.txt"), SmallText);
  EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.File("")) + " && " + command), 0);
  fs::remove(dir.File("big.bin"));
  return true;
}

// A 4.5 GiB entry deflated by zip: listed, tested, extracted to every byte.
TEST(Zip64Large, ZipsEntryOf4AndAHalfGiB) {
  TempDir dir;
  if (!MakePeerArchive(dir, "zip", FourAndAHalfGiB, "zip -q -1 out.zip big.bin small.txt"))
    GTEST_SKIP() << "zip not installed";
  ExpectPeerArchiveRead(dir, FourAndAHalfGiB, true);
}

// Python's ZIP64 records for a 4.5 GiB deflated entry; the command line's JSON listing
// gives its exact size.
TEST(Zip64Large, PythonsEntryOf4AndAHalfGiB) {
  TempDir dir;
  if (!MakePeerArchive(dir, "python3", FourAndAHalfGiB,
                       "python3 -c \"import zipfile\nwith zipfile.ZipFile('out.zip','w',"
                       "zipfile.ZIP_DEFLATED,compresslevel=1) as z:\n"
                       " z.write('big.bin'); z.write('small.txt')\""))
    GTEST_SKIP() << "python3 not installed";
  ExpectPeerArchiveRead(dir, FourAndAHalfGiB, false);
  const std::string listing = dir.File("listing.json");
  ASSERT_EQ(RunCommand(ShellQuote(KOLVANE_PROGRAM) + " list " + ShellQuote(dir.File("out.zip")) +
                       " --json > " + ShellQuote(listing)),
            0);
  EXPECT_EQ(RunCommand("python3 -c \"import json,sys; e=json.load(open(sys.argv[1]))['entries'];"
                       "sys.exit(0 if e[0]['size']==" + std::to_string(FourAndAHalfGiB) +
                       " and e[1]['size']==" + std::to_string(SmallText.size()) +
                       " else 1)\" " + ShellQuote(listing)),
            0)
      << ReadFileBytes(listing);
}

// A stored entry of more than 4 GiB puts the next local header past 4 GiB: its offset stands
// in the central record's ZIP64 block.
TEST(Zip64Large, PythonsLocalHeaderPast4GiB) {
  TempDir dir;
  if (!MakePeerArchive(dir, "python3", PastFourGiB,
                       "python3 -c \"import zipfile\nwith zipfile.ZipFile('out.zip','w') as z:\n"
                       " z.write('big.bin'); z.write('small.txt')\""))
    GTEST_SKIP() << "python3 not installed";
  ExpectPeerArchiveRead(dir, PastFourGiB, false);
}

// AddFile of a 4.5 GiB file: its size is known in advance, so its local header carries the
// sizes in a ZIP64 block.
TEST(Zip64Large, AddFileOf4AndAHalfGiB) {
  TempDir dir;
  MakeSparseFile(dir.File("big.bin"), FourAndAHalfGiB);
  WriteFileBytes(dir.File("small.txt"), SmallText);
  const std::string path = dir.File("control.zip");
  {
    CKolvaneCtrl control;
    ASSERT_EQ(control.CreateZip(T(path), T("")), 0);
    control.SetBasePath(T(dir.File("")));
    control.SetCompressionLevel(1);
    ASSERT_EQ(control.AddFile(T("big.bin"), T("")), 0);
    ASSERT_EQ(control.AddFile(T("small.txt"), T("")), 0);
    control.Close();
  }
  fs::remove(dir.File("big.bin"));
  const std::vector<Expected> entries = {{"big.bin", FourAndAHalfGiB},
                                         {"small.txt", SmallText.size()}};
  EXPECT_EQ(PeerFailures(dir, path, entries), "");
  ExpectControlReads(path, entries);
}

// AddFileFromMemory: 4.5 GiB from GetData, with no size in advance. The entry ends with flag
// bit 3 and a data descriptor with 8-byte sizes.
TEST(Zip64Large, AddFileFromMemoryGrowingPast4GiB) {
  class Streamer : public KolvaneEvents {
   public:
    void GetData(const Text&, Text& data, int32_t& endOfFile) override {
      static const Text block(1 << 20, u'z');
      data = block;
      sent_ += block.size();
      if (sent_ >= FourAndAHalfGiB) endOfFile = -1;
    }

   private:
    uint64_t sent_ = 0;
  };
  TempDir dir;
  const std::string path = dir.File("memory.zip");
  {
    CKolvaneCtrl control;
    ASSERT_EQ(control.CreateZip(T(path), T("")), 0);
    control.SetCompressionLevel(1);
    uint32_t cookie = control.Advise(std::make_shared<Streamer>());
    ASSERT_EQ(control.AddFileFromMemory(T("streamed.txt"), 0, 0.0, 0x20, T("")), 0);
    control.Unadvise(cookie);
    ASSERT_EQ(control.Close(), 0);
  }
  const std::vector<Expected> entries = {{"streamed.txt", FourAndAHalfGiB}};
  EXPECT_EQ(PeerFailures(dir, path, entries), "");
  ExpectControlReads(path, entries);
}

// Our writer's stored entry of more than 4 GiB, of unknown size (a data descriptor), puts
// the next local header and the directory past 4 GiB. Adding to that archive and removing
// from it keep it valid: the moved and new offsets need ZIP64 blocks, the directory a ZIP64
// end record. Peers accept every step.
TEST(Zip64Large, ArchivePast4GiBWrittenAndRewritten) {
  TempDir dir;
  const std::string path = dir.File("big.zip");
  WriteZeroArchive(path, PastFourGiB, 0, false);
  std::vector<Expected> entries = {{"before.txt", SmallText.size()},
                                   {"big.bin", PastFourGiB},
                                   {"after.txt", SmallText.size()}};
  EXPECT_EQ(PeerFailures(dir, path, entries), "");
  ExpectControlReads(path, entries);

  const std::string added = "added to an archive past 4 GiB\n";
  WriteFileBytes(dir.File("added.txt"), added);
  CKolvaneCtrl control;
  ASSERT_EQ(control.OpenZip(T(path)), 0);
  control.SetBasePath(T(dir.File("")));
  ASSERT_EQ(control.AddFile(T("added.txt"), T("")), 0);
  control.Close();
  entries.push_back({"added.txt", added.size()});
  EXPECT_EQ(PeerFailures(dir, path, entries), "");
  ExpectControlReads(path, entries);

  ASSERT_EQ(control.OpenZip(T(path)), 0);
  ASSERT_EQ(control.RemoveFile(T("before.txt")), 0);
  control.Close();
  entries.erase(entries.begin());
  EXPECT_EQ(PeerFailures(dir, path, entries), "");
  ExpectControlReads(path, entries);
}

}  // namespace
}  // namespace kolvane::testing
