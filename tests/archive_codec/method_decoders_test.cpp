// The decoders written here for the methods no system library reads (Deflate64 and PPMd):
// what 7zz writes with them decodes to the source bytes, however the input and the output
// are cut into calls, and damaged or cut-short data is refused, never read past or looped on.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/codec/deflate64_decoder.h"
#include "archive/codec/ppmd_decoder.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

using codec::DecodeStatus;

// Text with the variety of prose: words of random letters drawn with a skewed frequency,
// so that a model keeps meeting new contexts and fills its memory.
std::string VariedText(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    const size_t length = 1 + generator() % 9;
    for (size_t k = 0; k < length; ++k) word += static_cast<char>('a' + generator() % 26);
    words.push_back(word);
  }
  std::string text;
  while (text.size() < count) {
    const uint32_t pick = generator();
    text += words[(pick % 3000) * (pick % 3000) / 3000];
    const uint32_t mark = generator() % 40;
    text += mark == 0 ? ".\n" : mark == 1 ? ", " : " ";
  }
  text.resize(count);
  return text;
}

// Binary data as programs and their tables hold it: little-endian numbers of skewed sizes,
// so that short contexts such as two zero bytes are followed by nearly every byte value,
// between stretches of instruction-like bytes drawn from a skewed set.
std::string BinaryTables(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string data;
  while (data.size() < count) {
    const uint32_t kind = generator() % 3;
    for (int n = 0; n < 200; ++n) {
      const uint32_t pick = generator();
      if (kind == 0) {  // 32-bit offsets below 64 KiB
        const uint32_t value = (pick % 4096) * (pick % 4096) / 256;
        for (int k = 0; k < 4; ++k) data += static_cast<char>(value >> (8 * k));
      } else if (kind == 1) {  // 16-bit counts
        const uint32_t value = (pick % 1024) * (pick % 1024) / 1024;
        data += static_cast<char>(value);
        data += static_cast<char>(value >> 8);
      } else {  // opcodes and operands
        data += static_cast<char>((pick % 64) * (pick % 64) / 16);
        if (pick & 0x100000) data += static_cast<char>(pick >> 24);
      }
    }
  }
  data.resize(count);
  return data;
}

struct Source {
  const char* name;
  std::string (*make)();
};

const Source kSources[] = {
    {"empty", [] { return std::string(); }},
    {"one_byte", [] { return std::string("x"); }},
    {"short_text", [] { return VariedText(1000, 1); }},
    {"text_3M", [] { return VariedText(3 << 20, 2); }},
    {"random_1M", [] { return RandomBytes(1 << 20, 3); }},
    {"binary_4M", [] { return BinaryTables(4 << 20, 9); }},
    {"text_then_binary", [] { return VariedText(1 << 20, 10) + BinaryTables(2 << 20, 11); }},
    // Long runs: Deflate64's longest matches (code 285 with its 16 extra bits) and distances
    // up to the whole 64 KiB window.
    {"runs_and_far_copies",
     [] {
       std::string block = RandomBytes(60000, 4);
       std::string data = block + std::string(200000, 'a') + block + RandomBytes(5000, 5) + block;
       return data + data;
     }},
};

// The compressed data of the one entry in a ZIP made by 7zz, found through the central
// directory; "" when the archive is not what the test expects.
std::string OnlyEntryData(const std::string& zip, uint32_t* method) {
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return "";
  const uint32_t central = U32At(zip, end + 16);
  if (central + 46 > zip.size()) return "";
  *method = U16At(zip, central + 10);
  const uint32_t size = U32At(zip, central + 20);
  const uint32_t local = U32At(zip, central + 42);
  const size_t data = local + 30 + U16At(zip, local + 26) + U16At(zip, local + 28);
  if (data + size > zip.size()) return "";
  return zip.substr(data, size);
}

// Runs 7zz on `source` with `options`; the compressed data, or "" when 7zz failed.
std::string CompressWith7zz(const std::string& source, const std::string& options,
                            uint32_t expectedMethod) {
  TempDir dir;
  WriteFileBytes(dir / "in/data", source);
  const std::string command = "cd " + ShellQuote(dir / "in") + " && 7zz a -bd -bso0 -bsp0 -tzip " +
                              options + " ../out.zip data >/dev/null 2>&1";
  if (RunCommand(command) != 0) return "";
  uint32_t method = 0;
  std::string data = OnlyEntryData(ReadFileBytes(dir / "out.zip"), &method);
  // 7zz stores what does not shrink; a test of a method needs the method.
  if (method != expectedMethod) return "(stored: " + std::to_string(method) + ")";
  return data;
}

struct Outcome {
  DecodeStatus status = DecodeStatus::Progress;
  std::string output;
};

// Feeds `input` to `decoder` in pieces of random sizes up to `maxIn` bytes, with room for
// random amounts of output up to `maxOut`, until the decoder ends or fails.
Outcome DecodeInPieces(codec::EntryDecoder* decoder, const std::string& input, uint32_t maxIn,
                       uint32_t maxOut, uint32_t seed) {
  std::mt19937 generator(seed);
  Outcome outcome;
  size_t offset = 0;
  std::string room(maxOut, '\0');
  for (int stalls = 0; stalls < 1000;) {
    const uint32_t inSize = static_cast<uint32_t>(
        std::min<size_t>(input.size() - offset, 1 + generator() % maxIn));
    const uint32_t outSize = 1 + generator() % maxOut;
    codec::CodecBuffers io;
    io.in = reinterpret_cast<const unsigned char*>(input.data()) + offset;
    io.inLeft = inSize;
    io.out = reinterpret_cast<unsigned char*>(room.data());
    io.outLeft = outSize;
    const bool inputEnds = offset + inSize == input.size();
    outcome.status = decoder->Decode(&io, inputEnds);
    const uint32_t used = inSize - io.inLeft, produced = outSize - io.outLeft;
    offset += used;
    outcome.output.append(room.data(), produced);
    if (outcome.status != DecodeStatus::Progress) return outcome;
    // A decoder that takes nothing, gives nothing and does not end, with all the input
    // offered, would hang its reader.
    stalls = used == 0 && produced == 0 && inputEnds ? stalls + 1 : 0;
  }
  ADD_FAILURE() << "the decoder stalled";
  return outcome;
}

struct Split {
  uint32_t maxIn, maxOut;
};
const Split kSplits[] = {{1, 1}, {7, 3000}, {5000, 1}, {1 << 20, 1 << 20}, {300, 70000}};

using DecoderMaker = std::unique_ptr<codec::EntryDecoder> (*)(uint64_t size);

std::unique_ptr<codec::EntryDecoder> MakeDeflate64(uint64_t) {
  return std::make_unique<codec::Deflate64Decoder>();
}
std::unique_ptr<codec::EntryDecoder> MakePpmd(uint64_t size) {
  return std::make_unique<codec::PpmdDecoder>(size);
}

struct MethodCase {
  const char* name;
  const char* options;
  uint32_t method;
  DecoderMaker make;
};

const MethodCase kMethods[] = {
    {"deflate64", "-mm=Deflate64", 9, MakeDeflate64},
    {"deflate64_fast", "-mm=Deflate64 -mx1", 9, MakeDeflate64},
    {"deflate64_ultra", "-mm=Deflate64 -mx9", 9, MakeDeflate64},
    {"ppmd", "-mm=PPMd", 98, MakePpmd},
    {"ppmd_o2_1m", "-mm=PPMd -mo=2 -mmem=1m", 98, MakePpmd},
    {"ppmd_o4_1m", "-mm=PPMd -mo=4 -mmem=1m", 98, MakePpmd},
    {"ppmd_o8_2m", "-mm=PPMd -mo=8 -mmem=2m", 98, MakePpmd},
    {"ppmd_o16_1m", "-mm=PPMd -mo=16 -mmem=1m", 98, MakePpmd},
    {"ppmd_o16_64m", "-mm=PPMd -mo=16 -mmem=64m", 98, MakePpmd},
    {"ppmd_ultra", "-mm=PPMd -mx9", 98, MakePpmd},
    // From -mx7 up 7zz writes restoration 1: a model whose memory is full is cut down to its
    // shorter contexts instead of started afresh.
    {"ppmd_cut_o3_1m", "-mm=PPMd -mx9 -mo=3 -mmem=1m", 98, MakePpmd},
    {"ppmd_cut_o4_1m", "-mm=PPMd -mx9 -mo=4 -mmem=1m", 98, MakePpmd},
    {"ppmd_cut_o8_2m", "-mm=PPMd -mx9 -mo=8 -mmem=2m", 98, MakePpmd},
    {"ppmd_cut_o16_1m", "-mm=PPMd -mx9 -mo=16 -mmem=1m", 98, MakePpmd},
    {"ppmd_cut_o16_3m", "-mm=PPMd -mx9 -mo=16 -mmem=3m", 98, MakePpmd},
};

class MethodDecoders : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodDecoders, DecodesWhat7zzWroteInAnySplit) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  const MethodCase& method = GetParam();
  for (const Source& sourceCase : kSources) {
    const std::string source = sourceCase.make();
    const std::string data = CompressWith7zz(source, method.options, method.method);
    if (source.empty() || data.rfind("(stored", 0) == 0) continue;  // nothing to decode
    ASSERT_FALSE(data.empty()) << sourceCase.name;
    for (size_t i = 0; i < std::size(kSplits); ++i) {
      const Split& split = kSplits[i];
      // The large inputs are there to fill the models' memory, which any split shows; the
      // narrow windows take long on them (minutes in a sanitizer build), and the small inputs
      // already show that the split does not matter.
      if (source.size() > 100000 && (split.maxIn < 300 || split.maxOut < 3000)) continue;
      auto decoder = method.make(source.size());
      const Outcome outcome =
          DecodeInPieces(decoder.get(), data, split.maxIn, split.maxOut, static_cast<uint32_t>(i));
      EXPECT_EQ(outcome.status, DecodeStatus::StreamEnd) << sourceCase.name << " split " << i;
      EXPECT_TRUE(outcome.output == source)
          << sourceCase.name << " split " << i << ": " << outcome.output.size() << " of "
          << source.size() << " bytes";
    }
  }
}

TEST_P(MethodDecoders, RefusesDataCutShortAndSurvivesDamage) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  const MethodCase& method = GetParam();
  const std::string source = VariedText(200000, 7) + RandomBytes(3000, 8);
  const std::string data = CompressWith7zz(source, method.options, method.method);
  ASSERT_GT(data.size(), 100u);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, data.size() / 2, data.size() - 5,
                     data.size() - 1}) {
    auto decoder = method.make(source.size());
    const Outcome outcome = DecodeInPieces(decoder.get(), data.substr(0, cut), 4096, 65536, 1);
    // The last byte of a PPMd stream may belong to its end mark alone: without it every
    // byte of the entry can still come out whole, which is no damage to report.
    if (cut == data.size() - 1 && outcome.status == DecodeStatus::StreamEnd && method.method == 98)
      EXPECT_TRUE(outcome.output == source);
    else
      EXPECT_EQ(outcome.status, DecodeStatus::DataError) << "cut at " << cut;
  }
  // Damage anywhere: refused, or (where the method has no check of its own) other bytes,
  // which the entry's CRC-32 then refuses; never a crash, a hang or the source itself.
  std::mt19937 generator(11);
  for (int round = 0; round < 40; ++round) {
    std::string damaged = data;
    const size_t at = 2 + generator() % (damaged.size() - 2);
    damaged[at] = static_cast<char>(damaged[at] ^ (1 + generator() % 255));
    auto decoder = method.make(source.size());
    const Outcome outcome = DecodeInPieces(decoder.get(), damaged, 4096, 65536, 2);
    EXPECT_TRUE(outcome.status == DecodeStatus::DataError || outcome.output != source)
        << "damage at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(, MethodDecoders, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

// Deflate bits as a stream holds them: fields from their low bit, Huffman codes from their
// high bit.
class DeflateBits {
 public:
  DeflateBits& Field(uint32_t value, int count) {
    for (int k = 0; k < count; ++k) Bit((value >> k) & 1);
    return *this;
  }
  DeflateBits& Code(uint32_t code, int count) {
    for (int k = count - 1; k >= 0; --k) Bit((code >> k) & 1);
    return *this;
  }
  // Fixed codes: literals and lengths 0..287, distances 0..31.
  DeflateBits& Literal(uint32_t symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  DeflateBits& Distance(uint32_t symbol) { return Code(symbol, 5); }
  std::string bytes;

 private:
  void Bit(uint32_t bit) {
    if (count_ % 8 == 0) bytes += '\0';
    bytes.back() = static_cast<char>(bytes.back() | bit << (count_ % 8));
    ++count_;
  }
  size_t count_ = 0;
};

// Streams that no encoder writes, built by hand: each must be refused.
TEST(Deflate64Decoder, RefusesMalformedStreams) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"block type 3", DeflateBits().Field(1, 1).Field(3, 2).bytes},
      {"stored length and complement disagree",
       DeflateBits().Field(1, 1).Field(0, 2).Field(0, 5).Field(5, 16).Field(5, 16).bytes},
      {"distance before the first byte",
       DeflateBits().Field(1, 1).Field(1, 2).Literal('a').Literal(257).Distance(1).Literal(256).bytes},
      {"literal code 286", DeflateBits().Field(1, 1).Field(1, 2).Literal(286).Literal(256).bytes},
      {"no end of block", DeflateBits().Field(1, 1).Field(1, 2).Literal('a').Literal('b').bytes},
      {"no last block", DeflateBits().Field(0, 1).Field(1, 2).Literal('a').Literal(256).bytes},
      // A dynamic block whose code-length code is oversubscribed: three codes of one bit.
      {"oversubscribed code",
       DeflateBits().Field(1, 1).Field(2, 2).Field(0, 5).Field(0, 5).Field(0, 4)
           .Field(1, 3).Field(1, 3).Field(1, 3).Field(0, 3).Field(0, 30).bytes},
  };
  for (const auto& c : cases) {
    codec::Deflate64Decoder decoder;
    const Outcome outcome = DecodeInPieces(&decoder, c.bytes, 64, 64, 0);
    EXPECT_EQ(outcome.status, DecodeStatus::DataError) << c.what;
  }
}

TEST(Deflate64Decoder, ReadsItsOwnLengthAndDistanceCodes) {
  // A stored block of 40000 bytes, then a fixed-code block: length code 285 with 16 extra
  // bits (3 + 1000), at distance code 30 with 14 extra bits (32769 + 5), then code 31 at
  // its farthest (49153 + 16383 = the whole window) for 258 bytes (code 284 + 31).
  const std::string head = RandomBytes(70000, 3);
  DeflateBits bits;
  bits.Field(0, 1).Field(0, 2).Field(0, 5).Field(40000, 16).Field(40000 ^ 0xFFFF, 16);
  std::string stream = bits.bytes + head.substr(0, 40000);
  DeflateBits second;
  second.Field(0, 1).Field(0, 2).Field(0, 5).Field(30000, 16).Field(30000 ^ 0xFFFF, 16);
  stream += second.bytes + head.substr(40000);
  DeflateBits third;
  third.Field(1, 1).Field(1, 2);
  third.Literal(285).Field(1000, 16).Distance(30).Field(5, 14);
  third.Literal(284).Field(31, 5).Distance(31).Field(16383, 14);
  third.Literal(256);
  stream += third.bytes;
  std::string expected = head;
  for (int k = 0; k < 1003; ++k) expected += expected[expected.size() - 32774];
  for (int k = 0; k < 258; ++k) expected += expected[expected.size() - 65536];
  for (const Split& split : kSplits) {
    codec::Deflate64Decoder decoder;
    const Outcome outcome = DecodeInPieces(&decoder, stream, split.maxIn, split.maxOut, 5);
    EXPECT_EQ(outcome.status, DecodeStatus::StreamEnd);
    EXPECT_TRUE(outcome.output == expected) << outcome.output.size();
  }
}

// The cut-down cases above only test that path while 7zz still writes restoration 1 for
// them and the model's memory fills: where it never filled, the same stream read with
// restoration 0 would give the same bytes.
TEST(PpmdDecoder, CutDownCasesReallyCutTheModelDown) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  const std::string source = VariedText(1 << 20, 10) + BinaryTables(2 << 20, 11);
  for (const MethodCase& method : kMethods) {
    if (std::string(method.name).rfind("ppmd_cut_", 0) != 0) continue;
    std::string data = CompressWith7zz(source, method.options, method.method);
    ASSERT_GT(data.size(), 2u) << method.name;
    EXPECT_EQ(static_cast<uint8_t>(data[1]) >> 4, 1) << method.name;
    data[1] = static_cast<char>(data[1] & 0x0F);
    codec::PpmdDecoder restarting(source.size());
    const Outcome outcome = DecodeInPieces(&restarting, data, 1 << 16, 1 << 16, 4);
    EXPECT_FALSE(outcome.status == DecodeStatus::StreamEnd && outcome.output == source)
        << method.name;
  }
}

TEST(PpmdDecoder, RefusesHeadersItCannotHonour) {
  const struct {
    const char* what;
    uint16_t header;
  } cases[] = {
      {"order 1", 0x0000 | (15 << 4)},
      {"restoration method 2 (freeze)", 0x2005 | (15 << 4)},
      {"an unknown restoration method", 0xF005 | (15 << 4)},
  };
  for (const auto& c : cases) {
    std::string bytes;
    bytes += static_cast<char>(c.header & 0xFF);
    bytes += static_cast<char>(c.header >> 8);
    bytes += std::string(16, '\0');
    codec::PpmdDecoder decoder(10);
    EXPECT_EQ(DecodeInPieces(&decoder, bytes, 64, 64, 0).status, DecodeStatus::DataError) << c.what;
  }
  // Memory beyond what the decoder was allowed: refused before any is taken.
  std::string bytes("\x05\x0f", 2);  // order 6, 16 MiB
  bytes += std::string(16, '\0');
  codec::PpmdDecoder limited(10, 8u << 20);
  EXPECT_EQ(DecodeInPieces(&limited, bytes, 64, 64, 0).status, DecodeStatus::DataError);
}

}  // namespace
}  // namespace kolvane::testing
