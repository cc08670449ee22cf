// The 64-bit size members through dispatch: doubles, exact below 2^53, next to the 32-bit
// members that keep their fields' values.
#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "platform/platform.h"
#include "support/raw_zip.h"

namespace kolvane {
namespace {

std::string U64(uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

class ScriptZip64Sizes : public HostTest {};

TEST_F(ScriptZip64Sizes, SizesPast4GiBComeAsExactDoubles) {
  const uint64_t largest = (1ull << 53) - 1;
  const uint64_t fiveGiB = 5ull << 30;
  // Entry "big" marks both sizes: the ZIP64 block says 2^53 - 1 and 5 GiB. Listing reads no
  // data, so the claim needs no bytes behind it.
  testing::RawEntry big("big", "x");
  big.centralExtra = std::string("\x01\x00\x10\x00", 4) + U64(largest) + U64(fiveGiB);
  testing::RawZip zip = testing::BuildRawZipParts({big, {"small", "12345"}}, {});
  for (size_t field : {20u, 24u}) zip.bytes.replace(zip.centralOffsets[0] + field, 4, "\xff\xff\xff\xff");
  const std::string path = folder.File("sizes.zip");
  testing::WriteFileBytes(path, zip.bytes);

  testing::ScriptObject control = NewControl();
  ASSERT_TRUE(control.Get("OpenZip", {Variant(platform::AnsiToText(path))}) == Variant(0));
  EXPECT_TRUE(control.Get("FileSize64", {Variant(0)}) == Variant(static_cast<double>(largest)));
  EXPECT_TRUE(control.Get("FileSizeZ64", {Variant(0)}) == Variant(static_cast<double>(fiveGiB)));
  EXPECT_TRUE(control.Get("FileSize", {Variant(0)}) == Variant(-1));
  EXPECT_TRUE(control.Get("FileSizeZ", {Variant(0)}) == Variant(-1));
  EXPECT_TRUE(control.Get("FileSize64", {Variant(1)}) == Variant(5.0));
  EXPECT_TRUE(control.Get("FileSize", {Variant(1)}) == Variant(5));
  EXPECT_TRUE(control.Get("FileCount") == Variant(2));
}

}  // namespace
}  // namespace kolvane
