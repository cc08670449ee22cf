// Complete deflate streams reopened to end on a byte boundary join into one stream that
// decodes to their inputs one after the other, whatever bit each stream ended on and however
// many blocks it has; a stream that does not decode to the input it is said to encode is
// refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "archive/codec/stream_join.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// A complete raw stream of `input` from zlib; `memLevel` 1 makes its blocks small.
std::string Finished(const std::string& input, int level, int strategy, int memLevel) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memLevel, strategy);
  std::string out(deflateBound(&z, input.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Reopens `stream` (of `input`); "" when refused.
std::string Reopened(const std::string& input, std::string stream) {
  size_t length = stream.size();
  stream.resize(length + codec::OpenEndGrowth);
  if (!codec::EndOpenOnByte(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                            reinterpret_cast<unsigned char*>(stream.data()), &length))
    return "";
  stream.resize(length);
  return stream;
}

TEST(StreamJoin, ReopenedStreamsJoinIntoOneWhateverBitEachEndsOn) {
  const std::string text = SampleText(600000), noise = RandomBytes(90000, 3);
  struct Part {
    std::string input;
    int level, strategy, memLevel;
  };
  std::vector<Part> parts;
  // Many lengths, so that the streams end on every bit of a byte, with one or many blocks
  // (memLevel 1), fixed codes, Huffman codes alone, and stored blocks (which end on a byte).
  for (size_t i = 0; i < 24; ++i)
    parts.push_back({text.substr(i * 997, 1 + i * 131), 6, Z_DEFAULT_STRATEGY, 8});
  parts.push_back({text, 6, Z_DEFAULT_STRATEGY, 1});
  parts.push_back({text.substr(0, 70000), 9, Z_FIXED, 8});
  parts.push_back({noise, 6, Z_HUFFMAN_ONLY, 1});
  parts.push_back({noise.substr(0, 40000), 0, Z_DEFAULT_STRATEGY, 8});
  parts.push_back({"x", 1, Z_DEFAULT_STRATEGY, 8});

  std::string joined, expected;
  std::set<size_t> growths;  // 4 bytes: the stored header fit in the last byte; 5: it did not
  for (const Part& part : parts) {
    const std::string finished = Finished(part.input, part.level, part.strategy, part.memLevel);
    const std::string reopened = Reopened(part.input, finished);
    ASSERT_FALSE(reopened.empty()) << part.input.size();
    ASSERT_EQ(reopened.substr(reopened.size() - 4), std::string("\0\0\xff\xff", 4));
    joined += reopened;
    expected += part.input;
    growths.insert(reopened.size() - finished.size());
  }
  EXPECT_EQ(growths, (std::set<size_t>{4, 5}));
  const std::string last = text.substr(5, 5000);
  joined += Finished(last, 6, Z_DEFAULT_STRATEGY, 8);
  expected += last;
  EXPECT_TRUE(RawInflate(joined, expected.size() + 1) == expected);
}

TEST(StreamJoin, AStreamThatIsNotItsInputIsRefused) {
  const std::string input = SampleText(50000);
  const std::string stream = Finished(input, 6, Z_DEFAULT_STRATEGY, 8);
  std::string damaged = stream;
  damaged[damaged.size() / 2] ^= 0x10;
  std::string otherInput = input;
  otherInput[1000] ^= 1;
  EXPECT_EQ(Reopened(input, damaged), "");
  EXPECT_EQ(Reopened(otherInput, stream), "");
  EXPECT_EQ(Reopened(input + "more", stream), "");  // decodes to less than the input
  EXPECT_EQ(Reopened(input, stream.substr(0, stream.size() - 3)), "");
  EXPECT_EQ(Reopened(input, stream + "tail"), "");  // bytes after the end
  EXPECT_EQ(Reopened("", ""), "");
  EXPECT_FALSE(Reopened(input, stream).empty());
}

}  // namespace
}  // namespace kolvane::testing
