// Growing an archive in place: the new entry goes where the old directory began, the file
// stays the same file, and the rollback journal makes any failure or interruption leave the
// old archive once the next rewrite has run.
#include "archive/write/grow_archive.h"

#include <filesystem>
#include <functional>
#include <map>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"
#include "archive/write/encrypt_archive.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "archive/write/rollback_journal.h"
#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/in_place_file.h"
#include "platform/rewrite_lock.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using platform::FaultPoint;
using testing::BuildArchive;
using testing::BuiltEntry;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

using Entries = std::map<std::string, std::string>;

// Where the central directory of `bytes` begins (a file position).
size_t DirectoryStartOf(const std::string& bytes, const testing::BuildOptions& options) {
  size_t stored = testing::U32At(bytes, testing::EndRecordAt(bytes) + 16);
  return stored + (options.offsetsFromStubEnd ? options.stub.size() : 0);
}

class GrowFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::ResetFaults();
    platform::SetRewriteLockTimeout(60);
  }
  testing::TempDir dir;
  std::string archive = dir.File("archive.zip");
  std::string source = dir.File("source.zip");
  std::string journal = platform::JournalPathOf(dir.File("archive.zip"));
  const std::set<std::string> onlyTheTwo = {"archive.zip", "source.zip"};
};

struct GrowCase {
  const char* label;
  std::vector<BuiltEntry> entries;
  testing::BuildOptions options;
  bool copyDropsBytes;  // the copy leaves out unreferenced bytes that the append keeps
};

class GrowLayouts : public GrowFixture, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(GrowLayouts, AppendsAfterTheOldEntriesAndKeepsTheFile) {
  const GrowCase& c = GetParam();
  const std::string before = BuildArchive(c.entries, c.options);
  WriteFileBytes(archive, before);
  WriteFileBytes(source, BuildArchive({{"new/entry.txt", std::string(3000, 'n')}}));
  platform::FolderIdentity identityBefore, identityAfter;
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityBefore));

  ASSERT_EQ(GrowArchive(archive, source), Ok);
  const std::string grown = ReadFileBytes(archive);
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityAfter));
  EXPECT_EQ(identityBefore, identityAfter);
  // Everything in front of the old directory is untouched.
  const size_t oldDirectory = DirectoryStartOf(before, c.options);
  EXPECT_EQ(grown.compare(0, oldDirectory, before, 0, oldDirectory), 0);

  Entries expected;
  for (const BuiltEntry& entry : c.entries) expected[entry.name] = entry.data;
  expected["new/entry.txt"] = std::string(3000, 'n');
  EXPECT_EQ(testing::ReadEntries(archive), expected);
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  EXPECT_TRUE(testing::UnzipStatus(archive) <= 1);
  EXPECT_TRUE(testing::PythonAccepts(archive));

  // The copy makes the same archive, but for the bytes that no entry owns.
  WriteFileBytes(archive, before);
  ASSERT_EQ(MergeArchive(archive, source), Ok);
  if (c.copyDropsBytes)
    EXPECT_LT(ReadFileBytes(archive).size(), grown.size());
  else
    EXPECT_TRUE(ReadFileBytes(archive) == grown);
}

std::vector<GrowCase> Layouts() {
  return {
      {"plain", {{"a", "alpha"}, {"b", std::string(5000, 'b')}}, {}, false},
      {"empty", {}, {}, false},
      {"comment", {{"a", "alpha"}}, {"", false, "", "the archive's comment"}, false},
      {"stub", {{"a", "alpha"}, {"b", "bravo"}}, {"#!stub\n", false, "", ""}, false},
      {"stubOffsets", {{"a", "alpha"}}, {"#!stub\n", true, "", "c"}, false},
      {"descriptor", {{"a", "alpha", "", "", "", true}}, {}, false},
      {"gaps", {{"a", "alpha"}, {"b", "bravo"}}, {"", false, "gap!", ""}, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Layouts, GrowLayouts, ::testing::ValuesIn(Layouts()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GrowFixture, KeepsHardLinksAndGrowsTheFileThatALinkNames) {
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}}));
  WriteFileBytes(source, BuildArchive({{"b", "bravo"}}));
  std::error_code error;
  std::filesystem::create_hard_link(archive, dir.File("hard.zip"), error);
  if (error) GTEST_SKIP() << "no hard links here";
  std::filesystem::create_symlink(archive, dir.File("link.zip"), error);
  if (error) GTEST_SKIP() << "no symbolic links here";

  // The copy would split the hard links; the append keeps them.
  EXPECT_EQ(MergeArchive(dir.File("link.zip"), source), IoError);
  ASSERT_EQ(GrowArchive(dir.File("link.zip"), source), Ok);
  const Entries expected = {{"a", "alpha"}, {"b", "bravo"}};
  EXPECT_EQ(testing::ReadEntries(archive), expected);
  EXPECT_EQ(testing::ReadEntries(dir.File("hard.zip")), expected);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.zip")));
  EXPECT_EQ(std::filesystem::hard_link_count(archive), 2u);
}

TEST_F(GrowFixture, AnEntryOfTheSameNameIsReplacedByTheCopy) {
  WriteFileBytes(archive, BuildArchive({{"a", "alpha"}, {"b", "bravo"}}));
  WriteFileBytes(source, BuildArchive({{"a", "new alpha"}}));
  ASSERT_EQ(GrowArchive(archive, source, /*replaceSameName=*/true), Ok);
  EXPECT_EQ(testing::ReadEntries(archive), (Entries{{"a", "new alpha"}, {"b", "bravo"}}));
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
}

TEST_F(GrowFixture, RefusesWhatItCannotGrowAndLeavesItAsItWas) {
  struct Refusal {
    const char* label;
    std::string target;
    std::string source;
    ArchiveResult result;
  };
  const std::string good = BuildArchive({{"a", "alpha"}});
  const std::vector<Refusal> refusals = {
      {"target not an archive", "not an archive at all, just some text", good, BadArchive},
      {"source of two entries", good, BuildArchive({{"x", "1"}, {"y", "2"}}), BadArchive},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    WriteFileBytes(archive, refusal.target);
    WriteFileBytes(source, refusal.source);
    EXPECT_EQ(GrowArchive(archive, source), refusal.result);
    EXPECT_EQ(ReadFileBytes(archive), refusal.target);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  }
  std::remove(archive.c_str());
  EXPECT_EQ(GrowArchive(archive, source), IoError);  // nothing to grow
}

// The append writes from the old directory's start on: an entry whose local header or data
// descriptor puts its bytes there is refused, wherever its record lies in the directory.
TEST_F(GrowFixture, RefusesAnEntryWhoseBytesReachTheDirectory) {
  const std::string source3000 = BuildArchive({{"new", std::string(3000, 'n')}});
  struct Reach {
    const char* label;
    std::vector<BuiltEntry> entries;
    std::string lastName;  // the entry whose local header is changed
  };
  const std::vector<Reach> reaches = {
      // The record comes first in the directory, the entry last in the file.
      {"extra field", {{"z", "zulu"}, {"a", std::string(70000, 'a')}}, "z"},
      {"extra field, record last", {{"a", std::string(70000, 'a')}, {"z", "zulu"}}, "z"},
      {"descriptor", {{"a", std::string(70000, 'a')}, {"z", "zulu", "", "", "", true}}, "z"},
  };
  for (const Reach& reach : reaches) {
    SCOPED_TRACE(reach.label);
    std::vector<BuiltEntry> entries = reach.entries;
    // The file order puts `lastName` last: the entries are written in the order given, so
    // an entry listed first but meant last is moved, and its record stays first.
    std::string bytes;
    if (entries.front().name == reach.lastName) {
      std::swap(entries.front(), entries.back());
      bytes = BuildArchive(entries);
      // Swap the two records back into the listed order.
      const size_t directory = DirectoryStartOf(bytes, {});
      const size_t end = testing::EndRecordAt(bytes);
      const size_t second = bytes.find("PK\x01\x02", directory + 4);
      ASSERT_NE(second, std::string::npos);
      bytes = bytes.substr(0, directory) + bytes.substr(second, end - second) +
              bytes.substr(directory, second - directory) + bytes.substr(end);
    } else {
      bytes = BuildArchive(entries);
    }
    WriteFileBytes(source, source3000);
    WriteFileBytes(archive, bytes);
    ASSERT_EQ(GrowArchive(archive, source), Ok);  // as built, it grows

    const size_t directory = DirectoryStartOf(bytes, {});
    const size_t header = bytes.rfind("PK\x03\x04", directory);
    ASSERT_NE(header, std::string::npos);
    std::string reaching = bytes;
    if (reach.entries.back().descriptor || reach.entries.front().descriptor) {
      reaching[directory - 1] ^= 0x55;  // the descriptor no longer repeats the record
    } else {
      reaching[header + 28] = 8;  // an extra field of 8 bytes pushes the data into the directory
    }
    WriteFileBytes(archive, reaching);
    EXPECT_EQ(GrowArchive(archive, source), BadArchive);
    EXPECT_EQ(ReadFileBytes(archive), reaching);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  }
}

// The local headers of entries whose bytes cannot reach the directory are not read by the
// append: a damaged one far from it changes nothing of what the append writes (the copy,
// which copies every entry's bytes, refuses it).
TEST_F(GrowFixture, ReadsNoLocalHeaderFarFromTheDirectory) {
  const std::string intact = BuildArchive({{"a", "alpha"}, {"b", std::string(140000, 'b')}});
  WriteFileBytes(source, BuildArchive({{"new", std::string(3000, 'n')}}));
  WriteFileBytes(archive, intact);
  ASSERT_EQ(GrowArchive(archive, source), Ok);
  std::string expected = ReadFileBytes(archive);

  std::string damaged = intact;
  ASSERT_EQ(damaged.compare(0, 4, "PK\x03\x04"), 0);
  damaged[0] = 'X';  // the first entry's local header signature
  expected[0] = 'X';
  WriteFileBytes(archive, damaged);
  EXPECT_EQ(GrowArchive(archive, source), Ok);
  EXPECT_TRUE(ReadFileBytes(archive) == expected);

  WriteFileBytes(archive, damaged);
  EXPECT_NE(MergeArchive(archive, source), Ok);
  EXPECT_TRUE(ReadFileBytes(archive) == damaged);
}

TEST_F(GrowFixture, AnArchiveThatAReaderHoldsIsGrownByACopy) {
  const std::string before = BuildArchive({{"a", "alpha"}});
  WriteFileBytes(archive, before);
  WriteFileBytes(source, BuildArchive({{"b", "bravo"}}));
  platform::FolderIdentity identityBefore, identityAfter;
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityBefore));
  ArchiveReader* reader = ArchiveReader::Open(archive);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(GrowArchive(archive, source), Ok);
  // The reader goes on reading the old file, which nothing changed.
  GlobalInfo info;
  EXPECT_EQ(GetGlobalInfo(reader, &info), Ok);
  EXPECT_EQ(info.entryCount, 1u);
  ArchiveReader::Close(reader);
  ASSERT_TRUE(platform::GetFileIdentity(archive, &identityAfter));
  EXPECT_FALSE(identityBefore == identityAfter);
  EXPECT_EQ(testing::ReadEntries(archive), (Entries{{"a", "alpha"}, {"b", "bravo"}}));
  EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
}

// Every write, flush and truncation of the append fails in turn. A success is the new
// archive; a failure leaves the old one, byte for byte, and no journal.
TEST_F(GrowFixture, EveryFailedStepLeavesTheOldArchive) {
  const std::string before = BuildArchive(
      {{"a", std::string(70000, 'a')}, {"b", "bravo"}}, {"stub", true, "", "comment"});
  WriteFileBytes(source, BuildArchive({{"new", std::string(40000, 'n')}}));
  WriteFileBytes(archive, before);
  ASSERT_EQ(GrowArchive(archive, source), Ok);
  const std::string grown = ReadFileBytes(archive);

  for (auto [point, label] : {std::pair{FaultPoint::Write, "write"},
                              std::pair{FaultPoint::Flush, "flush"},
                              std::pair{FaultPoint::Truncate, "truncate"}}) {
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(label) + " " + std::to_string(n));
      WriteFileBytes(archive, before);
      platform::ResetFaults();
      platform::InjectFault(point, n);
      ArchiveResult result = GrowArchive(archive, source);
      bool fired = platform::FaultPointCalls(point) >= n;
      platform::ResetFaults();
      EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
      if (result == Ok) {
        EXPECT_TRUE(ReadFileBytes(archive) == grown);
      } else {
        EXPECT_EQ(result, WriteFailed);
        EXPECT_TRUE(ReadFileBytes(archive) == before);
        ++failures;
      }
      if (!fired) break;
    }
    EXPECT_GE(failures, 1) << label;
  }
}

// The journal saves every byte from the old directory's start to the end of the file, also
// those that lie between the directory and the end record or after the end record, which
// the layout does not hold: a failed append puts them all back.
TEST_F(GrowFixture, AFailedAppendPutsBackTheBytesAroundTheEndRecord) {
  const std::string plain = BuildArchive({{"a", std::string(9000, 'a')}}, {"", false, "", "c"});
  const size_t end = testing::EndRecordAt(plain);
  const std::vector<std::pair<const char*, std::string>> archives = {
      {"as written", plain},
      {"bytes after the end record", plain + "trailing bytes"},
      {"bytes before the end record", plain.substr(0, end) + "between" + plain.substr(end)},
  };
  WriteFileBytes(source, BuildArchive({{"new", std::string(9000, 'n')}}));
  for (const auto& [label, before] : archives) {
    SCOPED_TRACE(label);
    WriteFileBytes(archive, before);
    ASSERT_EQ(GrowArchive(archive, source), Ok);
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(n);
      WriteFileBytes(archive, before);
      platform::ResetFaults();
      platform::InjectFault(FaultPoint::Write, n);
      const ArchiveResult result = GrowArchive(archive, source);
      const bool fired = platform::FaultPointCalls(FaultPoint::Write) >= n;
      platform::ResetFaults();
      if (!fired) break;
      EXPECT_EQ(result, WriteFailed);
      EXPECT_TRUE(ReadFileBytes(archive) == before);
      EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
      ++failures;
    }
    EXPECT_GE(failures, 3);  // the journal's writes and the append's
  }
}

// The append fails and so does its own rollback: the journal stays, and the next rewrite of
// the archive (here the recovery step that comes first) puts the old archive back.
TEST_F(GrowFixture, AFailedRollbackIsCompletedByTheNextRewrite) {
  const std::string before = BuildArchive({{"a", std::string(9000, 'a')}}, {"", false, "", "c"});
  WriteFileBytes(source, BuildArchive({{"new", std::string(9000, 'n')}}));
  int journalsLeft = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    WriteFileBytes(archive, before);
    platform::ResetFaults();
    platform::InjectFault(FaultPoint::Write, n);
    platform::InjectFault(FaultPoint::Truncate, 1);  // the first cut is the rollback's
    ArchiveResult result = GrowArchive(archive, source);
    bool fired = platform::FaultPointCalls(FaultPoint::Write) >= n;
    platform::ResetFaults();
    if (!fired) break;
    EXPECT_EQ(result, WriteFailed);
    journalsLeft += platform::PathExists(journal);
    EXPECT_TRUE(RecoverInterruptedGrow(archive));
    EXPECT_EQ(testing::ReadEntries(archive), (Entries{{"a", std::string(9000, 'a')}}));
    EXPECT_TRUE(ReadFileBytes(archive) == before);
    EXPECT_EQ(testing::FilesIn(dir.path().string()), onlyTheTwo);
  }
  EXPECT_GE(journalsLeft, 1);
}

// A journal written by an append that is about to grow the archive from `before` to `grown`,
// with the archive then left holding `state` (the same file, rewritten in place).
void PlantJournal(const std::string& archive, const std::string& journal, const std::string& before,
                  const std::string& grown, const std::string& state) {
  std::filesystem::remove_all(journal);
  WriteFileBytes(archive, before);
  FILE* stream = platform::OpenForUpdate(archive);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WriteRollbackJournal(journal, stream, DirectoryStartOf(before, {}), grown.size()));
  fclose(stream);
  WriteFileBytes(archive, state);
}

// The ways a rewrite opens an archive, each under the archive's lock.
struct Rewrite {
  const char* label;
  std::function<void()> run;
  size_t entriesAfter;  // of the archive it leaves (from `before`, 2 entries)
};

class JournalFixture : public GrowFixture {
 protected:
  void SetUp() override {
    before = BuildArchive({{"a", "alpha"}, {"b", std::string(3000, 'b')}}, {"", false, "", "comment"});
    WriteFileBytes(source, BuildArchive({{"new", std::string(20000, 'n')}}));
    WriteFileBytes(archive, before);
    ASSERT_EQ(GrowArchive(archive, source), Ok);
    grown = ReadFileBytes(archive);
    start = DirectoryStartOf(before, {});
    platform::SetRewriteNoticeHook(CountNotices);
    foreignNotices = 0;
  }
  void TearDown() override {
    platform::SetRewriteNoticeHook(nullptr);
    GrowFixture::TearDown();
  }
  static bool CountNotices(platform::RewriteNotice notice, const std::string&, long) {
    foreignNotices += notice == platform::RewriteNotice::ForeignJournal;
    return true;
  }
  std::vector<Rewrite> Rewrites() {
    return {
        {"grow", [&] { EXPECT_EQ(GrowArchive(archive, source), Ok); }, 3},
        {"merge", [&] { EXPECT_EQ(MergeArchive(archive, source), Ok); }, 3},
        {"remove", [&] {
           RemovalOutcome outcome;
           EXPECT_EQ(RemoveEntry(archive, "a", &outcome), Ok);
         }, 1},
        {"encrypt", [&] { EXPECT_EQ(EncryptArchive(source, archive, "pw"), Ok); }, 1},
        {"create", [&] {
           ArchiveWriter* writer = ArchiveWriter::Open(archive);
           ASSERT_NE(writer, nullptr);
           EXPECT_EQ(ArchiveWriter::Close(writer, ""), Ok);
         }, 0},
        {"recovery step", [&] { EXPECT_TRUE(RecoverInterruptedGrow(archive)); }, 2},
    };
  }
  static inline int foreignNotices = 0;
  std::string before, grown;
  size_t start = 0;
};

// What a crash leaves: a journal written in part (the archive untouched), or a whole journal
// and the archive anywhere in the append. Every kind of rewrite first puts the old archive back
// (or drops the torn journal), then does its work on it, and leaves no journal. A reader
// changes nothing.
TEST_F(JournalFixture, EveryRewriteRollsBackWhatACrashLeftAndAReaderChangesNothing) {
  struct Leftover {
    std::string label;
    std::string state;                              // the archive as the crash left it
    std::function<void(std::string*)> tearJournal;  // null: the journal is whole
  };
  std::vector<Leftover> leftovers;
  // The append writes from the old directory's start on, in order, then cuts to the new length.
  for (size_t written : {size_t{0}, size_t{1}, size_t{9000}, grown.size() - start}) {
    std::string state = grown.substr(0, start + written);
    if (state.size() < before.size()) state += before.substr(state.size());
    leftovers.push_back({"archive written " + std::to_string(written) + " bytes in", state, nullptr});
  }
  for (size_t cut : {size_t{0}, size_t{5}, journal::HeaderSize - 1, journal::HeaderSize})
    leftovers.push_back({"journal cut at " + std::to_string(cut), before,
                         [cut](std::string* j) { j->resize(cut); }});
  leftovers.push_back({"journal cut by a byte", before, [](std::string* j) { j->pop_back(); }});
  leftovers.push_back({"junk at the journal's name", before, [](std::string* j) { *j = "junk"; }});
  for (size_t at : {size_t{3}, journal::OldLengthOffset, journal::SavedLengthOffset,
                    journal::CrcOffset})
    leftovers.push_back({"journal byte " + std::to_string(at) + " flipped", before,
                         [at](std::string* j) { (*j)[at] ^= 0x40; }});

  for (const Rewrite& rewrite : Rewrites()) {
    for (const Leftover& leftover : leftovers) {
      SCOPED_TRACE(std::string(rewrite.label) + ": " + leftover.label);
      PlantJournal(archive, journal, before, grown, leftover.state);
      if (leftover.tearJournal) {
        std::string bytes = ReadFileBytes(journal);
        leftover.tearJournal(&bytes);
        WriteFileBytes(journal, bytes);
      }
      const std::string journalBytes = ReadFileBytes(journal);
      ArchiveReader::Close(ArchiveReader::Open(archive));
      EXPECT_TRUE(ReadFileBytes(archive) == leftover.state) << "a reader changed the archive";
      EXPECT_TRUE(ReadFileBytes(journal) == journalBytes) << "a reader changed the journal";

      rewrite.run();
      EXPECT_FALSE(platform::PathExists(journal));
      EXPECT_EQ(testing::ReadEntries(archive).size(), rewrite.entriesAfter);
      const std::string label = rewrite.label;
      if (label == "grow") {
        EXPECT_TRUE(ReadFileBytes(archive) == grown);
      } else if (label == "recovery step") {
        EXPECT_TRUE(ReadFileBytes(archive) == before);
      }
    }
  }
  EXPECT_EQ(foreignNotices, 0);
}

// A journal that does not belong to the archive as it is now, or that may not be trusted, is
// never applied: each rewrite leaves it alone, says so, and does its work on the archive as it
// is (the append by a copy, since the journal's name is taken).
TEST_F(JournalFixture, AJournalThatDoesNotBelongIsLeftAloneAndReported) {
  const std::string other = BuildArchive({{"a", std::string(5000, 'o')}, {"x", "y"}});
  struct Planted {
    const char* label;
    std::string archiveNow;         // what the archive holds when the rewrite comes
    std::function<void()> prepare;  // after the journal was written for `before`
  };
  const std::string elsewhere = dir.File("elsewhere.zip");
  const std::vector<Planted> planted = {
      // The same file number, other content: a file copied over the archive since.
      {"another archive copied over it", other, nullptr},
      {"the archive grown past the append's end", grown + std::string(100, 'z'), nullptr},
      {"the archive changed before the saved bytes", [&] {
         std::string changed = before;
         changed[start - 10] ^= 1;
         return changed;
       }(), nullptr},
      // A journal made for another file, put at the archive's journal name.
      {"a journal of another file", before, [&] {
         WriteFileBytes(elsewhere, before);
         FILE* stream = platform::OpenForUpdate(elsewhere);
         ASSERT_NE(stream, nullptr);
         const std::string itsJournal = platform::JournalPathOf(elsewhere);
         ASSERT_TRUE(WriteRollbackJournal(itsJournal, stream, start, grown.size()));
         fclose(stream);
         std::filesystem::rename(itsJournal, journal);
       }},
#ifndef _WIN32  // the owner's and others' permissions, and links, are POSIX's
      {"a journal others may write", before, [&] {
         std::filesystem::permissions(journal, std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::add);
       }},
      {"a symbolic link to a journal", before, [&] {
         std::filesystem::rename(journal, dir.File("real-journal"));
         std::filesystem::create_symlink(dir.File("real-journal"), journal);
       }},
      {"a journal with a second link", before, [&] {
         std::filesystem::create_hard_link(journal, dir.File("second-link"));
       }},
#endif
      {"a folder at the journal's name", before, [&] {
         platform::RemoveFile(journal);
         std::filesystem::create_directory(journal);
       }},
  };
  for (const Rewrite& rewrite : Rewrites()) {
    for (const Planted& plant : planted) {
      SCOPED_TRACE(std::string(rewrite.label) + ": " + plant.label);
      for (const char* leftover : {"real-journal", "second-link", "elsewhere.zip"})
        std::filesystem::remove(dir.File(leftover));
      std::filesystem::remove_all(journal);
      PlantJournal(archive, journal, before, grown, plant.archiveNow);
      if (plant.prepare) plant.prepare();
      const bool isFolder = std::filesystem::is_directory(journal);
      const std::string journalBytes = isFolder ? std::string() : ReadFileBytes(journal);
      foreignNotices = 0;
      const std::string was = ReadFileBytes(archive);

      rewrite.run();
      EXPECT_EQ(foreignNotices, 1);
      ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
      if (!isFolder) {
        EXPECT_TRUE(ReadFileBytes(journal) == journalBytes);
      }
      if (std::string(rewrite.label) == "recovery step") {
        EXPECT_TRUE(ReadFileBytes(archive) == was);
      } else if (plant.archiveNow == before) {
        EXPECT_EQ(testing::ReadEntries(archive).size(), rewrite.entriesAfter);
      }
    }
  }
#ifndef _WIN32
  // A journal that belongs to another user is not this user's to apply.
  if (geteuid() == 0) {
    PlantJournal(archive, journal, before, grown, grown.substr(0, start + 10));
    ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
    foreignNotices = 0;
    EXPECT_TRUE(RecoverInterruptedGrow(archive));
    EXPECT_EQ(foreignNotices, 1);
    EXPECT_TRUE(ReadFileBytes(archive) == grown.substr(0, start + 10));
  }
#endif
}

// A live append's journal is never rolled back: the writer holds the archive's lock for the
// whole append, and the recovery step waits for it. A reader neither waits nor applies it.
TEST_F(JournalFixture, TheRecoveryStepWaitsForALiveAppendAndAReaderDoesNotWait) {
  const std::string midway = before.substr(0, start) + "PK\3\4 partly" + before.substr(start + 11);
  PlantJournal(archive, journal, before, grown, midway);

  platform::RewriteLock writersLock;
  ASSERT_EQ(writersLock.Acquire(archive, /*inPlace=*/true), platform::LockOutcome::Locked);
  platform::SetRewriteLockTimeout(0);
  ArchiveReader::Close(ArchiveReader::Open(archive));
  EXPECT_FALSE(RecoverInterruptedGrow(archive));
  EXPECT_TRUE(ReadFileBytes(archive) == midway);
  EXPECT_TRUE(platform::PathExists(journal));

  writersLock.Release();  // the writer died: now the journal is applied
  EXPECT_TRUE(RecoverInterruptedGrow(archive));
  EXPECT_TRUE(ReadFileBytes(archive) == before);
  EXPECT_FALSE(platform::PathExists(journal));
}

}  // namespace
}  // namespace kolvane
