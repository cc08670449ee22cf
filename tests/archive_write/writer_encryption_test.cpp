// Entries encrypted as the writer writes them: both check-byte layouts read back with the
// password, the file never holds the plain data,
// and an entry whose data does not match the CRC-32 announced for it is taken back.
#include <gtest/gtest.h>

#include "archive/read/archive_reader.h"
#include "archive_write/writer_fixture.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// The data of the archive's first entry read with `password`; the open's result in `opened`.
std::string ReadFirst(const std::string& path, const char* password, ArchiveResult* opened) {
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return "<no archive>";
  std::string data;
  *opened = OpenCurrentEntry(reader, password);
  if (*opened == Ok) {
    char block[4096];
    int32_t got;
    while ((got = ReadCurrentEntry(reader, block, sizeof block)) > 0) data.append(block, got);
    if (got < 0 || CloseCurrentEntry(reader) != Ok) data = "<damaged>";
  }
  ArchiveReader::Close(reader);
  return data;
}

TEST(WriterEncryption, BothCheckBytesReadBackAndNoPlainDataIsWritten) {
  const std::string data = SampleText(50000) + "PLAIN-MARKER";
  for (int32_t method : {0, 8}) {
    for (bool crcKnown : {true, false}) {
      SCOPED_TRACE(std::to_string(method) + (crcKnown ? " crc" : " time"));
      TempDir dir;
      std::string path = dir.File("e.zip");
      ArchiveWriter* writer = ArchiveWriter::Open(path);
      ASSERT_NE(writer, nullptr);
      EntryEncryption encryption{"s3cret", crcKnown, Crc32Of(data)};
      ASSERT_EQ(writer->OpenEntry({.name = "e.txt",
                                   .time = SampleTime(),
                                   .externalAttributes = 0x20,
                                   .method = method,
                                   .encryption = &encryption}),
                Ok);
      ASSERT_EQ(writer->WriteEntryData(data.data(), static_cast<uint32_t>(data.size())), Ok);
      ASSERT_EQ(writer->CloseEntry(), Ok);
      ASSERT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);

      EXPECT_EQ(ReadFileBytes(path).find("PLAIN-MARKER"), std::string::npos);
      ArchiveResult opened = InternalError;
      EXPECT_EQ(ReadFirst(path, "s3cret", &opened), data);
      EXPECT_EQ(opened, Ok);
      ReadBackArchive archive = ReadBack(path);
      ASSERT_EQ(archive.entries.size(), 1u);
      const EntryInfo& info = archive.entries[0].info;
      EXPECT_EQ(info.flags & FlagEncrypted, FlagEncrypted);
      EXPECT_EQ(info.flags & FlagDataDescriptor, crcKnown ? 0u : FlagDataDescriptor);
      EXPECT_EQ(info.crc, Crc32Of(data));
      // Twelve header bytes in front of the (compressed) data.
      if (method == 0) {
        EXPECT_EQ(info.compressedSize, data.size() + 12);
      }
    }
  }
}

// Written into a pipe, every entry is described after its data, so that the check byte comes
// from the time even when the CRC-32 is known: readers look for it there.
TEST(WriterEncryption, AStreamedEntryTakesTheTimeCheckByte) {
#ifdef _WIN32
  GTEST_SKIP() << "made with a named pipe of the POSIX shell";
#endif
  TempDir dir;
  const std::string pipe = dir.File("pipe"), path = dir.File("e.zip");
  ASSERT_EQ(RunCommand("mkfifo " + ShellQuote(pipe) + " && { cat " + ShellQuote(pipe) + " > " +
                       ShellQuote(path) + " & }"),
            0);
  const std::string data = SampleText(20000);
  ArchiveWriter* writer = ArchiveWriter::Open(pipe);
  ASSERT_NE(writer, nullptr);
  EntryEncryption encryption{"s3cret", true, Crc32Of(data)};
  ASSERT_EQ(writer->OpenEntry({.name = "e.txt",
                               .time = SampleTime(),
                               .externalAttributes = 0x20,
                               .encryption = &encryption}),
            Ok);
  ASSERT_EQ(writer->WriteEntryData(data.data(), static_cast<uint32_t>(data.size())), Ok);
  ASSERT_EQ(writer->CloseEntry(), Ok);
  ASSERT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);
  for (int wait = 0; wait < 100 && ReadBack(path).entries.empty(); ++wait) RunCommand("sleep 0.05");
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].info.flags & FlagDataDescriptor, FlagDataDescriptor);
  ArchiveResult opened = InternalError;
  EXPECT_EQ(ReadFirst(path, "s3cret", &opened), data);
  EXPECT_EQ(opened, Ok);
}

TEST(WriterEncryption, DataUnlikeItsAnnouncedCrcIsTakenBack) {
  TempDir dir;
  std::string path = dir.File("e.zip");
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(AddEntry(writer, {"first.txt", "kept"}), Ok);
  EntryEncryption encryption{"pw", true, Crc32Of("what was read first")};
  ASSERT_EQ(writer->OpenEntry({.name = "changed.txt",
                               .time = SampleTime(),
                               .externalAttributes = 0x20,
                               .encryption = &encryption}),
            Ok);
  ASSERT_EQ(writer->WriteEntryData("what came later", 15), Ok);
  EXPECT_EQ(writer->CloseEntry(), CrcError);
  ASSERT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);
  ReadBackArchive archive = ReadBack(path);
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].data, "kept");
}

}  // namespace
}  // namespace kolvane::testing
