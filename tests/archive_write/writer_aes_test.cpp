// Entries AES-encrypted as the writer writes them: 7zz tests them with the password and
// refuses a wrong one, our reader reads them back, the file never holds the plain data, and
// small entries (or entries of unknown size) are AE-2 with no CRC-32 while others are AE-1.
#include <gtest/gtest.h>

#include "archive/aes/aes_format.h"
#include "archive/read/archive_reader.h"
#include "archive_write/writer_fixture.h"
#include "support/program_output.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// What WriteAesEntry leaves behind for the test: `info` and `extra` hold what the reader finds in
// the finished file, not what was asked of the writer. Both keep their defaults when an archive
// cannot be opened.
struct Written {
  std::string path;
  EntryInfo info;
  aes::ExtraInfo extra;
};

// Writes a one-entry archive in a single data call, then reopens it to fetch the entry's
// description. The checks are EXPECTs with early returns because gtest's ASSERT macros need a
// function returning void.
Written WriteAesEntry(const TempDir& dir, const std::string& data, aes::Strength strength,
                      int32_t method, bool sizeKnown) {
  Written written;
  written.path = dir.File("aes.zip");
  ArchiveWriter* writer = ArchiveWriter::Open(written.path);
  EXPECT_NE(writer, nullptr);
  if (writer == nullptr) return written;
  EntryEncryption encryption;
  encryption.password = "s3cret word";
  encryption.aes = true;
  encryption.strength = strength;
  ArchiveWriter::NewEntry entry{.name = "e.txt",
                                .time = SampleTime(),
                                .externalAttributes = 0x20,
                                .method = method,
                                .level = 6,
                                .encryption = &encryption};
  // Left unset, the writer has to choose the AE version before it knows how much data will come,
  // which is the unknown-size case of the test.
  if (sizeKnown) entry.expectedSize = data.size();
  EXPECT_EQ(writer->OpenEntry(entry), Ok);
  EXPECT_EQ(writer->WriteEntryData(data.data(), static_cast<uint32_t>(data.size())), Ok);
  EXPECT_EQ(writer->CloseEntry(), Ok);
  EXPECT_EQ(ArchiveWriter::Close(writer, nullptr), Ok);

  ArchiveReader* reader = ArchiveReader::Open(written.path);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) return written;
  unsigned char extra[256];
  EXPECT_EQ(GetCurrentEntryInfo(reader, &written.info, nullptr, 0, extra, sizeof extra, nullptr, 0),
            Ok);
  EXPECT_EQ(aes::ReadExtra(extra, written.info.extraLength, &written.extra),
            aes::ExtraStatus::Found);
  ArchiveReader::Close(reader);
  return written;
}

TEST(WriterAes, PeersAndOurReaderReadEveryStrengthMethodAndSize) {
  const bool have7zz = HaveTool("7zz");
  for (aes::Strength strength : {aes::Strength::Aes128, aes::Strength::Aes192, aes::Strength::Aes256}) {
    for (int32_t method : {0, 8}) {
      // 19 and 20 lie on either side of the AE-1 threshold, 0 gives an entry with no data, and
      // 70000 spans many cipher blocks.
      for (size_t size : {size_t{0}, size_t{19}, size_t{20}, size_t{70000}}) {
        for (bool sizeKnown : {true, false}) {
          SCOPED_TRACE(std::to_string(static_cast<int>(strength)) + " method " +
                       std::to_string(method) + " size " + std::to_string(size) +
                       (sizeKnown ? " known" : " unknown"));
          TempDir dir;
          const std::string data = (SampleText(size) + "PLAIN-MARKER").substr(0, size);
          Written written = WriteAesEntry(dir, data, strength, method, sizeKnown);
          EXPECT_EQ(written.info.compressionMethod, aes::MethodAes);
          EXPECT_EQ(written.extra.method, static_cast<uint16_t>(method));
          EXPECT_EQ(written.extra.strength, strength);
          // For example, 20 bytes with a known size give AE-1 and the real CRC-32, while 19 bytes,
          // or 70000 of unknown size, give AE-2 and a stored CRC of 0.
          const bool ae1 = sizeKnown && size >= 20;
          EXPECT_EQ(written.extra.version, ae1 ? aes::VersionAe1 : aes::VersionAe2);
          EXPECT_EQ(written.info.crc, ae1 ? Crc32Of(data) : 0u);
          // Only stored data has a predictable length: the encryption adds a fixed overhead for
          // each strength, whereas deflate's output size depends on the data.
          if (method == 0) {
            EXPECT_EQ(written.info.compressedSize, size + aes::Overhead(strength));
          }
          // An empty search string is found at position 0, so size 0 would fail this check.
          if (size > 12) {
            EXPECT_EQ(ReadFileBytes(written.path).find(data.substr(0, 12)), std::string::npos);
          }

          // ReadBack passes no password, so only the entry count is checked here; the contents are
          // read below with the password.
          ReadBackArchive back = ReadBack(written.path);
          ASSERT_EQ(back.entries.size(), 1u);

          ArchiveReader* reader = ArchiveReader::Open(written.path);
          ASSERT_NE(reader, nullptr);
          ASSERT_EQ(OpenCurrentEntry(reader, "s3cret word"), Ok);
          // Ten spare bytes let the first read show that it stops at the end of the data, not at
          // the end of the buffer. They also keep the buffer non-empty for size 0.
          std::string read(size + 10, '\0');
          int32_t got = ReadCurrentEntry(reader, read.data(), static_cast<uint32_t>(read.size()));
          EXPECT_EQ(got, static_cast<int32_t>(size));
          EXPECT_EQ(ReadCurrentEntry(reader, read.data(), 1), 0);
          EXPECT_EQ(CloseCurrentEntry(reader), Ok);
          EXPECT_TRUE(read.substr(0, size) == data);
          ArchiveReader::Close(reader);

          // Without the tool only the peer checks drop out; our reader's checks still run for each
          // combination, and the skip is reported after the loops.
          if (!have7zz) continue;
          const std::string quoted = ShellQuote(written.path);
          EXPECT_EQ(RunCommand("7zz t -bd -bso0 -bse0 '-ps3cret word' " + quoted), 0);
          EXPECT_NE(RunCommand("7zz t -bd -bso0 -bse0 -pwrong " + quoted), 0);
          std::string printed;
          // The arguments are passed as a list, so the space in the password needs no shell quotes
          // here, unlike in the command lines above.
          EXPECT_EQ(RunProgram({"7zz", "e", "-so", "-bd", "-ps3cret word", written.path}, &printed), 0);
          EXPECT_TRUE(printed == data);
        }
      }
    }
  }
  if (!have7zz) GTEST_SKIP() << "7zz not installed: our reader alone read the entries back";
}

}  // namespace
}  // namespace kolvane::testing
