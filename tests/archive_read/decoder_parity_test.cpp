// A fast decoder, where the build has one, must answer exactly as the reference decoder
// (zlib): the same bytes from every read call, the same failure at the same call and the
// same result from Close, on sound data and on data damaged anywhere or cut short.
#include <gtest/gtest.h>

#include "archive/codec/raw_inflater.h"
#include "archive/zip_format.h"
#include "archive_read/handmade_archive.h"
#include "archive_read/reader_helpers.h"

namespace kolvane::testing {
namespace {

namespace zf = kolvane::zipformat;

// Every read call's result and bytes, then Close's result.
struct ReadTrace {
  // When opening fails, the calls stay empty and the close result stays Ok, so two failed opens
  // compare by this value alone.
  ArchiveResult open = Ok;
  std::vector<std::pair<int32_t, std::string>> calls;
  ArchiveResult close = Ok;
  // Compares all three members, so a differing number of calls is a mismatch even if the joined
  // bytes agree.
  bool operator==(const ReadTrace&) const = default;
};

ReadTrace Trace(const TempDir& dir, const std::string& bytes, const char* password,
                uint32_t blockSize, bool referenceOnly) {
  // Chosen before the entry is opened, and set back after the reader is closed so that later
  // traces start from the default.
  codec::UseReferenceDecoderOnly(referenceOnly);
  ReadTrace trace;
  ArchiveReader* reader = OpenArchiveBytes(dir, bytes);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) return trace;
  trace.open = OpenCurrentEntry(reader, password);
  if (trace.open == Ok) {
    std::string block(blockSize, '\0');
    // Starts at 1 only to enter the loop. The final 0 or negative result is recorded as well,
    // since the call at which reading stops is part of the comparison.
    for (int32_t read = 1; read > 0;) {
      read = ReadCurrentEntry(reader, block.data(), blockSize);
      // A failed read records no bytes, because the block may still hold those of an earlier call.
      trace.calls.emplace_back(read, block.substr(0, read > 0 ? read : 0));
    }
    trace.close = CloseCurrentEntry(reader);
  }
  ArchiveReader::Close(reader);
  codec::UseReferenceDecoderOnly(false);
  return trace;
}

TEST(DecoderParity, DamagedOrCutDataReadsAsTheReferenceReadsIt) {
  // Noise between two stretches of text gives the decoder both compressible and nearly
  // incompressible data.
  const std::string content = SampleText(150000) + RandomBytes(30000, 5) + SampleText(60000);
  // The cast gives both list elements one type; a bare nullptr would not let it be deduced.
  for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
    HandmadeArchive sound =
        MakeArchive({{.name = "a", .content = content, .method = 8, .password = password}});
    // The 1 is the length of the name "a"; an encrypted entry has its encryption header before the
    // deflate data.
    const uint32_t dataStart = sound.localOffsets[0] + zf::local::FixedSize + 1 +
                               (password != nullptr ? zf::EncryptionHeaderSize : 0);
    // The recorded size includes the encryption header, so it is taken off to count deflate bytes
    // alone.
    const uint32_t compressed =
        zf::GetU32(reinterpret_cast<const unsigned char*>(sound.bytes.data()) +
                   sound.centralOffsets[0] + zf::central::CompressedSize) -
        (password != nullptr ? zf::EncryptionHeaderSize : 0);
    std::vector<std::pair<std::string, std::string>> cases = {{"sound", sound.bytes}};
    for (uint32_t at : {0u, 3u, compressed / 3, compressed / 2, compressed - 40, compressed - 2}) {
      std::string damaged = sound.bytes;
      // XOR with a nonzero value changes the byte whatever it was.
      damaged[dataStart + at] = static_cast<char>(damaged[dataStart + at] ^ 0x5a);
      cases.emplace_back("byte " + std::to_string(at) + " damaged", damaged);
    }
    for (uint32_t kept : {0u, 1u, compressed / 2, compressed - 1}) {
      std::string cut = sound.bytes;
      // The cut only shrinks the recorded sizes, in both the local and the central header; no
      // bytes are removed, so all offsets stay valid. With the cipher's 12-byte header, keeping 1
      // byte records 13.
      uint32_t size = kept + (password != nullptr ? zf::EncryptionHeaderSize : 0);
      for (uint32_t at : {sound.localOffsets[0] + zf::local::CompressedSize,
                          sound.centralOffsets[0] + zf::central::CompressedSize})
        zf::PutU32(reinterpret_cast<unsigned char*>(cut.data()) + at, size);
      cases.emplace_back("cut to " + std::to_string(kept) + " bytes", cut);
    }
    TempDir dir;
    for (const auto& [label, bytes] : cases) {
      // From many small reads to a block larger than the whole 240000-byte content.
      for (uint32_t blockSize : {1000u, 65536u, 1u << 20}) {
        ReadTrace reference = Trace(dir, bytes, password, blockSize, true);
        ReadTrace fast = Trace(dir, bytes, password, blockSize, false);
        EXPECT_TRUE(fast == reference) << label << ", blocks of " << blockSize
                                       << (password ? ", encrypted" : "") << ": "
                                       << fast.calls.size() << " calls, last "
                                       << fast.calls.back().first << " against "
                                       << reference.calls.size() << " calls, last "
                                       << reference.calls.back().first;
        // Two decoders failing alike would pass the comparison, so undamaged data must also end
        // with 0 and close with Ok.
        if (label == "sound") {
          EXPECT_EQ(fast.close, Ok);
          EXPECT_EQ(fast.calls.back().first, 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kolvane::testing
