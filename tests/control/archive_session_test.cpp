// The Session object on its own: which archive it reads and writes, what Close finishes, and
// how a temporary writer stands in for the session's.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"
#include "operations/session.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::BuildRawZip;
using testing::TempDir;

// The entry count and comment of the archive at `path`; -1 entries when it does not open.
std::pair<int64_t, std::string> Summary(const std::string& path) {
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return {-1, ""};
  GlobalInfo info;
  int64_t count = GetGlobalInfo(reader, &info) == Ok ? static_cast<int64_t>(info.entryCount) : -1;
  char comment[256];
  int32_t length = GetGlobalComment(reader, comment, sizeof comment);
  ArchiveReader::Close(reader);
  return {count, std::string(comment, length > 0 ? length : 0)};
}

TEST(ArchiveSession, AFailedOpenKeepsThePathButReadsNothing) {
  TempDir dir;
  Session session;
  EXPECT_FALSE(session.Open(dir.File("missing.zip")));
  EXPECT_EQ(session.Reader(), nullptr);
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(session.Path(), dir.File("missing.zip"));
}

TEST(ArchiveSession, ReadingBesideCreatingAndCloseFinishesTheCreatedArchive) {
  TempDir dir;
  const std::string existing = dir.File("old.zip"), created = dir.File("new.zip");
  testing::WriteFileBytes(existing, BuildRawZip({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
  Session session;
  ASSERT_TRUE(session.Create(created, "made here"));
  ASSERT_TRUE(session.Open(existing));  // the created archive stays open beside it
  EXPECT_NE(session.Writer(), nullptr);
  EXPECT_NE(session.Reader(), nullptr);
  EXPECT_EQ(session.Path(), existing);
  session.GoToEntry(1);
  EXPECT_EQ(session.CurrentEntry(), 1);
  // Until Close the created archive is not in place.
  EXPECT_EQ(Summary(created).first, -1);
  session.Close();
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(session.Path(), "");
  EXPECT_EQ(session.CurrentEntry(), 0);
  EXPECT_EQ(Summary(created), std::make_pair(int64_t{0}, std::string("made here")));
  EXPECT_EQ(Summary(existing).first, 2);
}

TEST(ArchiveSession, ATemporaryWriterIsTheSessionsUntilTakenBackOrClosed) {
  TempDir dir;
  Session session;
  ArchiveWriter* temporary = ArchiveWriter::OpenDirect(dir.File("temp.zip"));
  ASSERT_NE(temporary, nullptr);
  session.UseTemporaryWriter(temporary);
  EXPECT_TRUE(session.Writes(temporary));
  EXPECT_EQ(session.TakeBackWriter(), temporary);
  EXPECT_FALSE(session.Writes(temporary));
  EXPECT_FALSE(session.Writes(nullptr));
  EXPECT_EQ(ArchiveWriter::Close(temporary, nullptr), Ok);
  EXPECT_EQ(Summary(dir.File("temp.zip")).first, 0);

  // Closed with the session, the temporary writer is finished and no longer the session's.
  temporary = ArchiveWriter::OpenDirect(dir.File("temp2.zip"));
  ASSERT_NE(temporary, nullptr);
  session.UseTemporaryWriter(temporary);
  session.Close();
  EXPECT_FALSE(session.Writes(temporary));
  EXPECT_EQ(Summary(dir.File("temp2.zip")).first, 0);
}

}  // namespace
}  // namespace kolvane
