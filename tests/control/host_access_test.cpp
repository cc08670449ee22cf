// The host interface on archives with chosen field values: records by index as stored,
// lookups of several entries of one name, what it raises without an archive, and a staged
// archive that takes the old one's place only when committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "kolvane/KolvaneCtrl.h"
#include "kolvane/host_access.h"
#include "platform/platform.h"
#include "support/function_events.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildRawZipParts;
using testing::RawEntry;
using testing::TempDir;

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

// `count` stored entries of 2 KiB each, distinct, with the data of each entry in `damaged`
// altered after its CRC-32 was taken.
std::string ManyEntries(int count, const std::vector<int>& damaged) {
  std::vector<RawEntry> entries;
  std::vector<std::string> data;
  for (int i = 0; i < count; ++i) {
    std::string bytes = "entry " + std::to_string(i) + " ";
    bytes.resize(2048, static_cast<char>('a' + i % 26));
    data.push_back(bytes);
    entries.emplace_back("e" + std::to_string(i), bytes);
  }
  std::string zip = BuildRawZip(entries);
  for (int i : damaged) {
    const size_t at = zip.find(data[static_cast<size_t>(i)]);
    if (at != std::string::npos) zip[at + 100] ^= 0x55;
  }
  return zip;
}

// An extended timestamp block with the modification time alone.
std::string ExtendedTimestamp(uint32_t seconds) {
  std::string block("UT\x05\x00\x01", 5);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((seconds >> (8 * i)) & 0xff);
  return block;
}

TEST(HostAccess, RecordsByIndexAreTheStoredFields) {
  TempDir folder;
  RawEntry stamped("a.txt", "abc", 0x2ACF73CA, 0, 0x81A40000);
  stamped.centralExtra = ExtendedTimestamp(1700000000);
  RawEntry byAttribute("plain", "", 0x2ACF73CA, 0, 0x10);
  RawEntry bySlash("dir/", "", 0x00210000, 0x0800, 0);
  bySlash.versionMadeBy = 0x0014;
  testing::RawZipLayout layout;
  layout.stub = "STUB";  // offsets count from the file's start, stub included
  const testing::RawZip zip = BuildRawZipParts({stamped, byAttribute, bySlash}, layout);
  const std::string path = folder.File("t.zip");
  testing::WriteFileBytes(path, zip.bytes);
  CKolvaneCtrl control;
  control.OpenZip(T(path));
  HostAccess host(control);

  struct Expected {
    const char* name;
    uint32_t dos, external, flags, madeBy;
    uint64_t size;
    bool folder, exact;
  } expected[] = {
      {"a.txt", 0x2ACF73CA, 0x81A40000, 0, 0x0314, 3, false, true},
      {"plain", 0x2ACF73CA, 0x10, 0, 0x0314, 0, true, false},
      {"dir/", 0x00210000, 0, 0x0800, 0x0014, 0, true, false},
  };
  for (int32_t i = 0; i < 3; ++i) {
    EntryRecord record;
    ASSERT_TRUE(host.EntryRecordAt(i, &record, /*withExactTime=*/true)) << i;
    EXPECT_EQ(record.storedName, expected[i].name);
    EXPECT_EQ(record.dosDateTime, expected[i].dos) << i;
    EXPECT_EQ(record.externalAttributes, expected[i].external) << i;
    EXPECT_EQ(record.flags, expected[i].flags) << i;
    EXPECT_EQ(record.versionMadeBy, expected[i].madeBy) << i;
    EXPECT_EQ(record.uncompressedSize, expected[i].size) << i;
    EXPECT_EQ(record.isFolder, expected[i].folder) << i;
    EXPECT_EQ(record.hasExactTime, expected[i].exact) << i;
    EXPECT_EQ(record.localHeaderOffset, zip.localOffsets[i]) << i;
    EXPECT_EQ(control.Filename(i), T(expected[i].name));  // the record read is that entry's
  }
  EntryRecord record;
  ASSERT_TRUE(host.EntryRecordAt(0, &record, true));
  EXPECT_EQ(record.exactSeconds, 1700000000);
  EXPECT_EQ(record.crc32, 0x352441C2u);  // CRC-32 of "abc"
  // Without the exact time asked for, none is read.
  ASSERT_TRUE(host.EntryRecordAt(0, &record, false));
  EXPECT_FALSE(record.hasExactTime);
  EXPECT_FALSE(host.EntryRecordAt(3, &record, true));
  EXPECT_FALSE(host.EntryRecordAt(-1, &record, true));
}

TEST(HostAccess, EntriesOfOneNameAreFoundInDirectoryOrder) {
  TempDir folder;
  const std::string path = folder.File("t.zip");
  testing::WriteFileBytes(path, testing::BuildRawZip({{"Same.txt", "1"}, {"other", "2"},
                                                      {"same.txt", "3"}, {"Same.txt", "4"}}));
  CKolvaneCtrl control;
  control.OpenZip(T(path));
  HostAccess host(control);
  EXPECT_EQ(host.EntriesNamed("Same.txt", false), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(host.EntriesNamed("SAME.TXT", true), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_TRUE(host.EntriesNamed("SAME.TXT", false).empty());
  // The entry made current by its index is the one read, not the first of its name.
  EXPECT_EQ(host.StoredNameAt(3), "Same.txt");
  std::string data;
  EXPECT_EQ(host.ReadEntryBytes("Same.txt",
                                [&](const char* bytes, size_t length) {
                                  data.append(bytes, length);
                                  return true;
                                }),
            0);
  EXPECT_EQ(data, "4");
}

TEST(HostAccess, WithoutAnArchiveReadsNothingAndRaisesZipNotOpen) {
  CKolvaneCtrl control;
  HostAccess host(control);
  EntryRecord record;
  EXPECT_FALSE(host.EntryRecordAt(0, &record, true));
  EXPECT_TRUE(host.EntriesNamed("a", false).empty());
  try {
    host.StoredNameAt(0);
    ADD_FAILURE() << "no error raised";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.number(), 32000);
  }
  try {
    host.WholeArchiveComment();
    ADD_FAILURE() << "no error raised";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.number(), 32000);
  }
}

TEST(HostAccess, StagedArchiveTakesThePlaceOnlyWhenCommitted) {
  TempDir folder;
  const std::string path = folder.File("a.zip");
  testing::WriteFileBytes(path, "old");
  {
    StagedArchive staged(path);
    ASSERT_TRUE(staged.IsOpen());
    testing::WriteFileBytes(staged.TempPath(), "abandoned");
  }
  EXPECT_EQ(testing::ReadFileBytes(path), "old");
  {
    StagedArchive staged(path);
    ASSERT_TRUE(staged.IsOpen());
    testing::WriteFileBytes(staged.TempPath(), "new");
    ASSERT_TRUE(staged.Commit());
  }
  EXPECT_EQ(testing::ReadFileBytes(path), "new");
  // Nothing stays beside the archive: no temporary file, no lock.
  size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
    (void)item;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // A file that was not there stays absent when nothing is committed.
  const std::string fresh = folder.File("b.zip");
  { StagedArchive staged(fresh); }
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// A walk over every entry, checked ahead on the workers, whose Status handler closes the
// archive or opens another while the workers are still reading: nothing of the old
// archive's checks may then be taken for the entries of the new session (run under ASan,
// which also sees the workers reading a directory that was freed).
TEST(HostAccess, EveryEntryWalkSurvivesAHandlerThatEndsTheSession) {
  enum class Reaction { Close, OpenOther };
  constexpr int Count = 3000;
  constexpr int Trigger = 10;  // damaged, so the walk tests it itself and its events fire
  for (const Reaction reaction : {Reaction::Close, Reaction::OpenOther}) {
    SCOPED_TRACE(reaction == Reaction::Close ? "close" : "open other");
    TempDir folder;
    const std::string path = folder.File("walk.zip");
    const std::string other = folder.File("other.zip");
    testing::WriteFileBytes(path, ManyEntries(Count, {Trigger}));
    // The other archive's damage lies where the first one is sound.
    const std::vector<int> otherDamaged = {Trigger + 5, 1000, Count - 1};
    testing::WriteFileBytes(other, ManyEntries(Count, otherDamaged));
    CKolvaneCtrl control;
    control.SetThreads(4);
    ASSERT_EQ(control.OpenZip(T(path)), 0);
    auto handler = std::make_shared<testing::FunctionEvents>();
    bool reacted = false;
    handler->onStatus = [&](const Text&, int32_t, int32_t&) {
      if (reacted) return;
      reacted = true;
      if (reaction == Reaction::Close)
        control.Close();
      else
        control.OpenZip(T(other));
    };
    control.Advise(handler);
    HostAccess host(control);
    EntryTesting testing(host, EntryTesting::EveryEntry{});
    std::vector<int> failed, raised;
    int intact = 0;  // sound entries the workers settled
    for (int32_t i = 0; i < Count; ++i) {
      if (testing.IntactAhead(i)) {
        ++intact;
        // Only the first session's sound entries before the handler ran may be settled.
        EXPECT_LT(i, Trigger) << "entry " << i << " settled from the closed archive";
        continue;
      }
      try {
        if (testing.TestAt(i) != 0) failed.push_back(i);
      } catch (const AutomationError&) {
        raised.push_back(i);
      }
    }
    EXPECT_TRUE(reacted);
    EXPECT_LE(intact, Trigger);
    // Before the trigger every entry is sound; the trigger itself is damaged, but its test
    // may raise instead once its handler ended the session.
    std::vector<int> laterFailed, laterRaised, expected;
    for (int i : failed) EXPECT_GE(i, Trigger);
    for (int i : raised) EXPECT_GE(i, Trigger);
    for (int i : failed)
      if (i > Trigger) laterFailed.push_back(i);
    for (int i : raised)
      if (i > Trigger) laterRaised.push_back(i);
    if (reaction == Reaction::Close) {
      // No archive: every later entry's test raises.
      for (int i = Trigger + 1; i < Count; ++i) expected.push_back(i);
      EXPECT_EQ(laterRaised, expected);
      EXPECT_TRUE(laterFailed.empty());
    } else {
      // The other archive's verdicts, as the walk reads them itself.
      EXPECT_EQ(laterFailed, otherDamaged);
      EXPECT_TRUE(laterRaised.empty());
    }
  }
}

}  // namespace
}  // namespace kolvane
