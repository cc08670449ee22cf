// Reading entry data: local header checks, stored and deflated data, CRC-32, passwords.
#include <gtest/gtest.h>

#include "archive/method_support.h"
#include "archive/zip_format.h"
#include "archive_read/handmade_archive.h"
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {
namespace {

namespace zf = kolvane::zipformat;

class EntryDataTest : public ::testing::Test {
 protected:
  ~EntryDataTest() override {
    for (ArchiveReader* reader : opened_) ArchiveReader::Close(reader);
  }
  ArchiveReader* Open(const std::string& bytes) {
    ArchiveReader* reader = OpenArchiveBytes(dir_, bytes);
    if (reader != nullptr) opened_.push_back(reader);
    return reader;
  }
  // Offsets of the first entry's local and central fields.
  static uint32_t Local(const HandmadeArchive& a, uint32_t field) { return a.localOffsets[0] + field; }
  static uint32_t Central(const HandmadeArchive& a, uint32_t field) {
    return a.centralOffsets[0] + field;
  }

  TempDir dir_;
  std::vector<ArchiveReader*> opened_;
};

TEST_F(EntryDataTest, StoredAndDeflatedInAnyBlockSize) {
  const std::string text = SampleText(100000);
  const std::string noise = RandomBytes(40000, 11);
  ArchiveReader* reader = Open(MakeArchive({{.name = "s", .content = noise},
                                            {.name = "d", .content = text, .method = 8},
                                            {.name = "e", .content = "", .method = 8}})
                                   .bytes);
  ASSERT_NE(reader, nullptr);
  for (uint32_t block : {1u, 7u, 2048u, 16384u, 1u << 20}) {
    SCOPED_TRACE(block);
    for (const auto& [name, bytes] : {std::pair{"s", noise}, {"d", text}, {"e", std::string()}}) {
      ASSERT_EQ(LocateEntry(reader, name, 1, nullptr), Ok);
      ReadOutcome outcome = ReadCurrent(reader, nullptr, block);
      EXPECT_EQ(outcome.open, Ok);
      EXPECT_EQ(outcome.lastRead, 0);
      EXPECT_EQ(outcome.close, Ok);
      EXPECT_TRUE(outcome.data == bytes) << name;
    }
  }
}

TEST_F(EntryDataTest, ReadCallsAndClose) {
  ArchiveReader* reader = Open(MakeArchive({{.name = "a", .content = "hello world"}}).bytes);
  ASSERT_NE(reader, nullptr);
  char buffer[64];
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, sizeof buffer), ResultNumber(ParameterError));
  EXPECT_EQ(CloseCurrentEntry(reader), ParameterError);
  ASSERT_EQ(OpenCurrentEntry(reader, nullptr), Ok);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 0), 0);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 5), 5);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, sizeof buffer), 6);  // at most what is left
  EXPECT_EQ(std::string(buffer, 6), " world");
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, sizeof buffer), 0);
  EXPECT_EQ(CloseCurrentEntry(reader), Ok);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, sizeof buffer), ResultNumber(ParameterError));
  EXPECT_EQ(ReadCurrentEntry(nullptr, buffer, sizeof buffer), ResultNumber(ParameterError));
  EXPECT_EQ(OpenCurrentEntry(nullptr, nullptr), ParameterError);
  EXPECT_EQ(CloseCurrentEntry(nullptr), ParameterError);
}

// The CRC-32 is compared only when the whole entry was delivered.
TEST_F(EntryDataTest, CrcComparedAfterTheLastByte) {
  for (uint32_t method : {0u, 8u}) {
    HandmadeArchive archive = MakeArchive({{.name = "a", .content = "some data", .method = method},
                                           {.name = "empty", .method = method}});
    for (uint32_t i = 0; i < 2; ++i) {
      Patch32(archive.bytes, archive.localOffsets[i] + zf::local::Crc, 0x1234);
      Patch32(archive.bytes, archive.centralOffsets[i] + zf::central::Crc, 0x1234);
    }
    ArchiveReader* reader = Open(archive.bytes);
    ASSERT_NE(reader, nullptr);
    ReadOutcome whole = ReadCurrent(reader, nullptr);
    EXPECT_EQ(whole.data, "some data");
    EXPECT_EQ(whole.close, CrcError);
    ASSERT_EQ(OpenCurrentEntry(reader, nullptr), Ok);
    char byte;
    EXPECT_EQ(ReadCurrentEntry(reader, &byte, 1), 1);
    EXPECT_EQ(CloseCurrentEntry(reader), Ok);
    ASSERT_EQ(GoToNextEntry(reader, nullptr), Ok);
    EXPECT_EQ(ReadCurrent(reader, nullptr).close, CrcError);  // an empty entry's CRC-32 is 0
  }
}

// Data that ends before the recorded size is an error, never a short success.
TEST_F(EntryDataTest, DataShorterThanItsSize) {
  // Stored: the compressed size is 4 smaller than the uncompressed size.
  HandmadeArchive stored = MakeArchive({{.name = "a", .content = "0123456789"}});
  for (uint32_t at : {Local(stored, zf::local::CompressedSize), Central(stored, zf::central::CompressedSize)})
    Patch32(stored.bytes, at, 6);
  // Deflated: a complete deflate stream of 10 bytes claiming 14.
  HandmadeArchive deflated = MakeArchive({{.name = "a", .content = "0123456789", .method = 8}});
  for (uint32_t at : {Local(deflated, zf::local::UncompressedSize),
                      Central(deflated, zf::central::UncompressedSize)})
    Patch32(deflated.bytes, at, 14);
  Patch32(stored.bytes, Local(stored, zf::local::UncompressedSize), 10);
  for (const std::string& bytes : {stored.bytes, deflated.bytes}) {
    ArchiveReader* reader = Open(bytes);
    ASSERT_NE(reader, nullptr);
    ReadOutcome outcome = ReadCurrent(reader, nullptr, 3);
    EXPECT_EQ(outcome.lastRead, ResultNumber(BadArchive));
    EXPECT_EQ(outcome.data, bytes == stored.bytes ? "012345" : "0123456789");
    EXPECT_EQ(outcome.close, Ok);  // not all bytes were delivered
  }
}

// The same when the deflate stream's end lies in the 16 KiB block after its last byte and the
// caller's reads stop exactly at that byte: the read that meets the end delivers nothing.
TEST_F(EntryDataTest, DeflateEndInALaterBlockThanItsLastByte) {
  const std::string data = RandomBytes(16379, 5);
  // A stored deflate block of the data (5 + 16,379 = 16,384 bytes), then an empty final one.
  std::string deflate = std::string("\x00", 1) + char(data.size() & 0xff) + char(data.size() >> 8) +
                        char(~data.size() & 0xff) + char((~data.size() >> 8) & 0xff) + data +
                        std::string("\x01\x00\x00\xff\xff", 5);
  HandmadeArchive archive = MakeArchive({{.name = "a", .content = deflate}});
  Patch16(archive.bytes, Local(archive, zf::local::Method), 8);
  Patch16(archive.bytes, Central(archive, zf::central::Method), 8);
  for (uint32_t at : {Local(archive, zf::local::UncompressedSize),
                      Central(archive, zf::central::UncompressedSize)})
    Patch32(archive.bytes, at, static_cast<uint32_t>(data.size() + 4));
  ArchiveReader* reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  ReadOutcome outcome = ReadCurrent(reader, nullptr, static_cast<uint32_t>(data.size()));
  EXPECT_TRUE(outcome.data == data);
  EXPECT_EQ(outcome.lastRead, ResultNumber(BadArchive));
}

TEST_F(EntryDataTest, DeflateDataYieldingMoreThanItsSize) {
  HandmadeArchive archive = MakeArchive({{.name = "a", .content = "0123456789", .method = 8}});
  for (uint32_t at : {Local(archive, zf::local::UncompressedSize),
                      Central(archive, zf::central::UncompressedSize)})
    Patch32(archive.bytes, at, 4);
  ArchiveReader* reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  ReadOutcome outcome = ReadCurrent(reader, nullptr);
  EXPECT_EQ(outcome.data, "0123");
  EXPECT_EQ(outcome.lastRead, 0);
  EXPECT_EQ(outcome.close, CrcError);
}

TEST_F(EntryDataTest, DamagedData) {
  // Compressed bytes that are not deflate data; data that would run through the directory
  // and past the end of the file, which does not open.
  HandmadeArchive corrupt = MakeArchive({{.name = "a", .content = "not deflate!!"}});
  for (uint32_t at : {Local(corrupt, zf::local::Method), Central(corrupt, zf::central::Method)})
    Patch16(corrupt.bytes, at, 8);
  corrupt.bytes[corrupt.localOffsets[0] + zf::local::FixedSize + 1] = '\xff';
  HandmadeArchive beyond = MakeArchive({{.name = "a", .content = "abc"}});
  for (uint32_t at : {Local(beyond, zf::local::CompressedSize), Central(beyond, zf::central::CompressedSize),
                      Local(beyond, zf::local::UncompressedSize),
                      Central(beyond, zf::central::UncompressedSize)})
    Patch32(beyond.bytes, at, 1000000);
  const struct {
    const char* label;
    std::string bytes;
    ArchiveResult open;
    int32_t read;
  } cases[] = {{"corrupt deflate", corrupt.bytes, Ok, -3},
               {"past the end", beyond.bytes, BadArchive, 0}};
  for (const auto& c : cases) {
    ArchiveReader* reader = Open(c.bytes);
    ASSERT_NE(reader, nullptr) << c.label;
    ReadOutcome outcome = ReadCurrent(reader, nullptr);
    EXPECT_EQ(outcome.open, c.open) << c.label;
    EXPECT_EQ(outcome.lastRead, c.read) << c.label;
    EXPECT_EQ(outcome.close, Ok) << c.label;
  }
}

TEST_F(EntryDataTest, LocalHeaderChecks) {
  const struct {
    const char* label;
    uint32_t field;
    uint32_t value;
    bool wide;
    ArchiveResult open;
  } cases[] = {
      {"signature", zf::local::Signature, 0x04034b51, true, BadArchive},
      {"method differs", zf::local::Method, 8, false, BadArchive},
      {"CRC-32 differs", zf::local::Crc, 1, true, BadArchive},
      {"compressed size differs", zf::local::CompressedSize, 3, true, BadArchive},
      {"uncompressed size differs", zf::local::UncompressedSize, 3, true, BadArchive},
      {"name length differs", zf::local::NameLength, 3, false, BadArchive},
      {"version needed", zf::local::VersionNeeded, 63, false, Ok},
      {"time", zf::local::DosTime, 0, true, Ok},
      // With bit 3 the sizes and CRC-32 come after the data; the header's copies may be 0.
      {"descriptor flag with zero CRC", zf::local::Flags, zf::local::Crc, false, Ok},
  };
  for (const auto& c : cases) {
    HandmadeArchive archive = MakeArchive({{.name = "name", .content = "content"}});
    if (c.wide)
      Patch32(archive.bytes, Local(archive, c.field), c.value);
    else
      Patch16(archive.bytes, Local(archive, c.field), c.value);
    if (c.field == zf::local::Flags) {
      Patch16(archive.bytes, Local(archive, zf::local::Flags), FlagDataDescriptor);
      for (uint32_t field : {zf::local::Crc, zf::local::CompressedSize, zf::local::UncompressedSize})
        Patch32(archive.bytes, Local(archive, field), 0);
    }
    ArchiveReader* reader = Open(archive.bytes);
    ASSERT_NE(reader, nullptr) << c.label;
    ReadOutcome outcome = ReadCurrent(reader, nullptr);
    EXPECT_EQ(outcome.open, c.open) << c.label;
    if (c.open == Ok) {
      EXPECT_EQ(outcome.data, "content") << c.label;
    }
  }
}

TEST_F(EntryDataTest, UnsupportedMethodAndLocalExtraField) {
  HandmadeArchive method = MakeArchive({{.name = "a", .content = "x"}});
  for (uint32_t at : {Local(method, zf::local::Method), Central(method, zf::central::Method)})
    Patch16(method.bytes, at, 12);
  ArchiveReader* reader = Open(method.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->currentInfo.compressionMethod, 12u);
  EXPECT_EQ(OpenCurrentEntry(reader, nullptr), CanReadMethod(12) ? Ok : UnsupportedMethod);
  // A method no build reads, and a local header whose method differs from the directory's.
  for (uint32_t at : {Local(method, zf::local::Method), Central(method, zf::central::Method)})
    Patch16(method.bytes, at, 1);
  reader = Open(method.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(OpenCurrentEntry(reader, nullptr), UnsupportedMethod);
  Patch16(method.bytes, Local(method, zf::local::Method), 0);
  reader = Open(method.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(OpenCurrentEntry(reader, nullptr), BadArchive);

  // A local extra field of 8 bytes, none in the central record (its 8 bytes there become
  // the entry comment): the data follows the local extra field.
  HandmadeArchive extra = MakeArchive({{.name = "a", .content = "payload", .extra = "12345678"}});
  Patch16(extra.bytes, Central(extra, zf::central::ExtraLength), 0);
  Patch16(extra.bytes, Central(extra, zf::central::CommentLength), 8);
  reader = Open(extra.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->currentInfo.extraLength, 0u);
  EXPECT_EQ(ReadCurrent(reader, nullptr).data, "payload");
}

TEST_F(EntryDataTest, OpeningAnotherEntryClosesTheFirst) {
  ArchiveReader* reader = Open(MakeArchive({{.name = "a", .content = "first", .method = 8},
                                            {.name = "b", .content = "second"}})
                                   .bytes);
  ASSERT_NE(reader, nullptr);
  char buffer[16];
  ASSERT_EQ(OpenCurrentEntry(reader, nullptr), Ok);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 2), 2);
  ASSERT_EQ(GoToNextEntry(reader, nullptr), Ok);
  ReadOutcome outcome = ReadCurrent(reader, nullptr);
  EXPECT_EQ(outcome.data, "second");
  EXPECT_EQ(outcome.close, Ok);
}

TEST_F(EntryDataTest, EncryptedEntries) {
  const std::string text = SampleText(50000);
  HandmadeArchive archive =
      MakeArchive({{.name = "stored", .content = "secret bytes", .password = "pw"},
                   {.name = "deflated", .content = text, .method = 8, .password = "pw"},
                   {.name = "plain", .content = "open"}});
  std::string stubbed = RandomBytes(5000, 1) + archive.bytes;
  for (const std::string& bytes : {archive.bytes, stubbed}) {
    ArchiveReader* reader = Open(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->currentInfo.compressedSize, 12u + 12u);
    EXPECT_EQ(ReadNamed(reader, "stored", "pw").data, "secret bytes");
    EXPECT_TRUE(ReadNamed(reader, "deflated", "pw").data == text);
    EXPECT_EQ(ReadNamed(reader, "deflated", "").open, NoPassword);
    EXPECT_EQ(ReadNamed(reader, "deflated", nullptr).open, NoPassword);
    EXPECT_EQ(ReadNamed(reader, "plain", "ignored").data, "open");
  }
}

// The check byte is the CRC-32's high byte, or with flag bit 3 the DOS time's high byte.
TEST_F(EntryDataTest, PasswordCheckByte) {
  HandmadeArchive archive = MakeArchive({{.name = "a", .content = "data", .password = "pw"}});
  ArchiveReader* reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  int wrongPasswords = 0;
  for (int i = 0; i < 50; ++i) {
    std::string password = "wrong" + std::to_string(i);
    ReadOutcome outcome = ReadCurrent(reader, password.c_str());
    if (outcome.open == WrongPassword) ++wrongPasswords;
    else EXPECT_NE(outcome.data, "data");
  }
  EXPECT_GE(wrongPasswords, 40);

  // Flag bit 3 with the local CRC-32 zeroed: only a check byte equal to the time's high byte
  // passes. The header was made for the CRC, so its check byte is that of the CRC.
  uint32_t crc = reader->currentInfo.crc;
  Patch16(archive.bytes, Local(archive, zf::local::Flags), FlagEncrypted | FlagDataDescriptor);
  Patch32(archive.bytes, Local(archive, zf::local::Crc), 0);
  Patch16(archive.bytes, Local(archive, zf::local::DosTime), ((crc >> 24) << 8) | 0x11);
  reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadCurrent(reader, "pw").data, "data");
  Patch16(archive.bytes, Local(archive, zf::local::DosTime), (((crc >> 24) ^ 1) << 8));
  reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadCurrent(reader, "pw").open, WrongPassword);
}

TEST_F(EntryDataTest, DamagedEncryptionHeader) {
  // A compressed size too small to hold the header.
  HandmadeArchive archive = MakeArchive({{.name = "a", .content = "x", .password = "pw"}});
  for (uint32_t at : {Local(archive, zf::local::CompressedSize), Central(archive, zf::central::CompressedSize)})
    Patch32(archive.bytes, at, 5);
  ArchiveReader* reader = Open(archive.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(OpenCurrentEntry(reader, "pw"), BadArchive);

  // A local extra field that reaches to 6 bytes before the end of the file: the data would
  // lie in the directory, so it is damaged before its header is even read.
  HandmadeArchive shifted = MakeArchive({{.name = "a", .content = "x", .password = "pw"}});
  uint32_t extraLength = static_cast<uint32_t>(shifted.bytes.size()) - shifted.localOffsets[0] -
                         zf::local::FixedSize - 1 - 6;
  Patch16(shifted.bytes, Local(shifted, zf::local::ExtraLength), extraLength);
  reader = Open(shifted.bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(OpenCurrentEntry(reader, "pw"), BadArchive);
}

// Each open entry has its own cipher state: two encrypted entries read in alternation from
// two readers both decode.
TEST_F(EntryDataTest, InterleavedEncryptedReads) {
  const std::string first = SampleText(70000);
  const std::string second = RandomBytes(70000, 5);
  std::string bytes = MakeArchive({{.name = "1", .content = first, .method = 8, .password = "one"},
                                   {.name = "2", .content = second, .password = "two"}})
                          .bytes;
  ArchiveReader* a = Open(bytes);
  ArchiveReader* b = Open(bytes);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(GoToNextEntry(b, nullptr), Ok);
  ASSERT_EQ(OpenCurrentEntry(a, "one"), Ok);
  ASSERT_EQ(OpenCurrentEntry(b, "two"), Ok);
  std::string gotA, gotB;
  char buffer[1000];
  for (bool more = true; more;) {
    int32_t n = ReadCurrentEntry(a, buffer, sizeof buffer);
    if (n > 0) gotA.append(buffer, n);
    int32_t m = ReadCurrentEntry(b, buffer, sizeof buffer);
    if (m > 0) gotB.append(buffer, m);
    ASSERT_GE(n, 0);
    ASSERT_GE(m, 0);
    more = n > 0 || m > 0;
  }
  EXPECT_TRUE(gotA == first);
  EXPECT_TRUE(gotB == second);
  EXPECT_EQ(CloseCurrentEntry(a), Ok);
  EXPECT_EQ(CloseCurrentEntry(b), Ok);
}

}  // namespace
}  // namespace kolvane::testing
