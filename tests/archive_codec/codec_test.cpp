// The codec seam: CRC-32 agrees with zlib's, and the deflater's output is plain deflate that
// zlib decodes back, the same bytes however the input is cut into calls and however many
// threads encode its blocks, on both sides of the whole-buffer limit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "archive/codec/crc32.h"
#include "archive/codec/raw_deflater.h"
#include "archive/codec/worker_pool.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// The reference value; the length is narrowed to zlib's 32-bit count, so inputs must stay below 4
// GiB.
uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(CodecCrc32, AgreesWithZlibInPiecesAndCombined) {
  const std::string bytes = RandomBytes(300007, 9);
  // The first and last cuts leave one piece empty, which must not change the running value.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{15}, size_t{4096}, size_t{150001}, bytes.size()}) {
    const std::string first = bytes.substr(0, cut), second = bytes.substr(cut);
    uint32_t running = codec::Crc32(0, first.data(), first.size());
    EXPECT_EQ(running, ZlibCrc(first)) << cut;
    running = codec::Crc32(running, second.data(), second.size());
    EXPECT_EQ(running, ZlibCrc(bytes)) << cut;
    // Combining sees no data, only both checksums and the second piece's length.
    EXPECT_EQ(codec::Crc32Combine(ZlibCrc(first), ZlibCrc(second), second.size()), ZlibCrc(bytes))
        << cut;
  }
}

// Deflates `input` handed over in calls of `callSize` bytes, the output taken `room` bytes
// at a time; "" on a failure.
std::string Deflate(const std::string& input, int level, size_t callSize, uint32_t room,
                    codec::WorkerPool* workers = nullptr) {
  codec::RawDeflater deflater;
  if (deflater.Begin(level, workers) != Z_OK) return "";
  std::string output;
  std::string window(room, '\0');
  size_t offset = 0;
  for (;;) {
    codec::CodecBuffers io;
    size_t count = std::min(callSize, input.size() - offset);
    io.in = reinterpret_cast<const unsigned char*>(input.data()) + offset;
    io.inLeft = static_cast<uint32_t>(count);
    // The call that reaches the end of the input also finishes the stream: 10 bytes in calls of 4
    // go as 4, 4 and 2, with finish on the third. Empty input finishes on its first call, with a
    // count of 0.
    const bool finish = offset + count == input.size();
    int status;
    // One call may produce more than the window holds, so it is drained repeatedly until the input
    // is used up and, when finishing, until the stream reports its end.
    do {
      io.out = reinterpret_cast<unsigned char*>(window.data());
      io.outLeft = room;
      status = deflater.Deflate(&io, finish);
      output.append(window.data(), room - io.outLeft);
      if (status != Z_OK && status != Z_STREAM_END) return "";
    } while (io.inLeft > 0 || (finish && status != Z_STREAM_END));
    offset += count;
    if (finish) break;
  }
  deflater.End();
  return output;
}

TEST(CodecDeflater, PlainDeflateTheSameHoweverTheInputIsCutOrThreaded) {
  // Long enough to be cut just below, at and beyond the whole-buffer limit, with several blocks
  // left over.
  const std::string text = SampleText(codec::WholeBufferLimit + 3 * codec::BlockSize + 300000);
  codec::WorkerPool one(1), several(5);
  const std::string noise = RandomBytes(200000, 4);
  struct Case {
    const char* label;
    std::string input;
    int level;
  } cases[] = {
      {"empty", "", 6},
      {"one byte", "x", 6},
      {"text", text.substr(0, 500000), 6},
      {"noise, fastest", noise, 1},
      {"stored blocks", noise.substr(0, 70000), 0},
      {"exactly the limit", text.substr(0, codec::WholeBufferLimit), 6},
      {"one past the limit", text.substr(0, codec::WholeBufferLimit + 1), 6},
      {"blocks, the last one full", text.substr(0, codec::WholeBufferLimit + codec::BlockSize), 6},
      {"well past the limit, smallest", text, 9},
      {"well past the limit, stored blocks", text, 0},
  };
  for (const Case& c : cases) {
    // A call size above the input's length hands everything over at once; this result is the
    // yardstick for the other ways of cutting and threading.
    const std::string whole = Deflate(c.input, c.level, c.input.size() + 1, 1 << 20);
    // Even empty input encodes to at least one byte, so an empty string can only mean failure.
    ASSERT_FALSE(whole.empty()) << c.label;
    EXPECT_TRUE(RawInflate(whole, c.input.size() + 1) == c.input) << c.label;
    // The second size is no multiple of a power-of-two block, so calls end in the middle of
    // blocks. The small window also makes the output leave in many pieces.
    for (size_t callSize : {size_t{4096}, size_t{65536 + 7}}) {
      EXPECT_TRUE(Deflate(c.input, c.level, callSize, 16384) == whole)
          << c.label << ", " << callSize;
    }
    // Both pools serve all the cases in turn, so a pool is also tried after earlier streams have
    // used it.
    for (codec::WorkerPool* workers : {&one, &several}) {
      EXPECT_TRUE(Deflate(c.input, c.level, 256 * 1024, 16384, workers) == whole)
          << c.label << ", " << workers->Threads() << " threads";
    }
    if (c.input.empty()) {
      // An empty final block with fixed codes takes 3 header bits and a 7-bit end code: 10 bits,
      // so 2 bytes.
      EXPECT_LE(whole.size(), 2u);
    }
  }
}

TEST(CodecDeflater, LevelsOutsideZeroToNineAreRefused) {
  codec::RawDeflater deflater;
  // The nearest values outside the accepted range; the same object must still begin normally after
  // both refusals.
  for (int level : {-2, 10}) EXPECT_EQ(deflater.Begin(level), Z_STREAM_ERROR) << level;
  EXPECT_EQ(deflater.Begin(-1), Z_OK);  // zlib's default, level 6
}

}  // namespace
}  // namespace kolvane::testing
