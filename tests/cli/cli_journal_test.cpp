// The journal of an append in place (add -g) as the command line meets it: reading commands
// never apply it and never change the archive; a rewrite applies it only when it belongs to
// the archive as the append left it, and otherwise leaves it alone and says so. Run as root,
// this covers a journal planted by another user, which root must not apply.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/write/rollback_journal.h"
#include "archive/zip_format.h"
#include "cli_runner.h"
#include "platform/in_place_file.h"
#include "platform/rewrite_lock.h"

namespace kolvane::cli_test {
namespace {

class CliJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("a.txt", "alpha\n");
    box.WriteFile("b.txt", "bravo\n");
    box.WriteFile("c.txt", std::string(5000, 'c'));
    box.WriteFile("d.txt", "delta\n");
    ASSERT_EQ(box.Run({"create", "a.zip", "a.txt", "b.txt", "-q"}).status, 0);
    before = box.ReadFile("a.zip");
    ASSERT_EQ(box.Shell("cp a.zip g.zip"), 0);
    ASSERT_EQ(box.Run({"add", "-g", "g.zip", "c.txt", "-q"}).status, 0);
    grown = box.ReadFile("g.zip");
    journal = platform::JournalPathOf(box.Path("a.zip"));
  }

  // What an append that finished but whose journal's removal was lost leaves: a.zip grown by
  // c.txt (in its own file) and the journal that puts the old archive back.
  void LeaveJournalOfAFinishedAppend() {
    std::filesystem::remove_all(journal);
    box.WriteFile("a.zip", before);
    const size_t end = before.rfind("PK\5\6");
    ASSERT_NE(end, std::string::npos);
    const auto start = zipformat::GetU32(reinterpret_cast<const unsigned char*>(before.data()) + end + 16);
    FILE* stream = platform::OpenForUpdate(box.Path("a.zip"));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WriteRollbackJournal(journal, stream, start, grown.size()));
    std::fclose(stream);
    box.WriteFile("a.zip", grown);  // the same file, written over
  }

  std::string Names() { return box.Run({"list", "a.zip"}).out; }

  CliSandbox box;
  std::string before, grown, journal;
};

TEST_F(CliJournalTest, ReadingNeverAppliesAJournalAndTheNextRewriteDoes) {
  LeaveJournalOfAFinishedAppend();
  const std::string journalBytes = box.ReadFile(".a.zip.kolvane-journal");
  for (const std::vector<std::string>& read :
       {std::vector<std::string>{"list", "a.zip"}, std::vector<std::string>{"test", "a.zip"},
        std::vector<std::string>{"extract", "a.zip", "-d", "out", "-q"},
        std::vector<std::string>{"cat", "a.zip", "c.txt"}}) {
    SCOPED_TRACE(read[0]);
    EXPECT_EQ(box.Run(read).status, 0);
    EXPECT_TRUE(box.ReadFile("a.zip") == grown) << "a reading command changed the archive";
    EXPECT_TRUE(box.ReadFile(".a.zip.kolvane-journal") == journalBytes);
  }
  // The owner's next rewrite puts the old archive back first, then does its work on it.
  RunResult added = box.Run({"add", "a.zip", "d.txt", "-q"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_FALSE(box.Exists(".a.zip.kolvane-journal"));
  const std::string names = Names();
  EXPECT_NE(names.find("d.txt"), std::string::npos);
  EXPECT_EQ(names.find("c.txt"), std::string::npos) << names;
}

// Journals that do not belong to the archive, or that no one but their maker may trust: no
// command applies them, a rewrite says so and works on the archive as it is, and the journal
// stays as it was for its owner to deal with.
TEST_F(CliJournalTest, AJournalThatDoesNotBelongIsNeverApplied) {
  const struct {
    const char* label;
    std::function<void()> plant;
    bool needsRoot;
  } planted[] = {
      {"another archive copied over it",
       [&] {
         ASSERT_EQ(box.Run({"create", "other.zip", "c.txt", "b.txt", "-q"}).status, 0);
         ASSERT_EQ(box.Shell("cp other.zip a.zip"), 0);  // written into the same file
       },
       false},
      {"writable by others", [&] { chmod(journal.c_str(), 0666); }, false},
      {"owned by another user", [&] { ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0); }, true},
      {"a link to the journal",
       [&] {
         std::filesystem::rename(journal, box.Path("kept-journal"));
         std::filesystem::create_symlink(box.Path("kept-journal"), journal);
       },
       false},
      {"the journal of another file",
       [&] {
         const std::string kept = box.ReadFile(".a.zip.kolvane-journal");
         box.Shell("cp g.zip a.new && mv a.new a.zip");  // a new file at the archive's name
         box.WriteFile(".a.zip.kolvane-journal", kept);
         chmod(journal.c_str(), 0600);
       },
       false},
  };
  for (const auto& plant : planted) {
    SCOPED_TRACE(plant.label);
    if (plant.needsRoot && geteuid() != 0) continue;
    box.Shell("rm -f kept-journal");
    LeaveJournalOfAFinishedAppend();
    plant.plant();
    const std::string archiveBytes = box.ReadFile("a.zip");
    const std::string journalBytes = box.ReadFile(".a.zip.kolvane-journal");
    EXPECT_EQ(box.Run({"list", "a.zip"}).status, 0);
    EXPECT_TRUE(box.ReadFile("a.zip") == archiveBytes);
    for (const std::vector<std::string>& rewrite :
         {std::vector<std::string>{"add", "a.zip", "d.txt", "-q"},
          std::vector<std::string>{"add", "-g", "a.zip", "b.txt", "-q"}}) {
      RunResult run = box.Run(rewrite);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find("a journal that does not belong to this archive was ignored"),
                std::string::npos)
          << run.err;
    }
    const std::string names = Names();
    EXPECT_NE(names.find("c.txt"), std::string::npos) << "rolled back: " << names;
    EXPECT_NE(names.find("d.txt"), std::string::npos) << names;
    EXPECT_TRUE(box.ReadFile(".a.zip.kolvane-journal") == journalBytes);
  }
}

}  // namespace
}  // namespace kolvane::cli_test
