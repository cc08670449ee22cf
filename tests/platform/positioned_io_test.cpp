// Range copies between streams: the kernel's copy and the buffered copy it falls back to.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::platform {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The destination's buffered bytes come first and later writes follow the copied range.
// A destination opened for appending is refused by the kernel's copy, so its bytes go
// through the buffered copy (more than one 1 MiB buffer of them).
TEST(CopyRangeTest, CopiesTheRangeBetweenBufferedWritesByEitherPath) {
  TempDir dir;
  const std::string source = testing::RandomBytes(3 << 20, 21);
  WriteFileBytes(dir.File("source"), source);
  for (const char* mode : {"wb", "ab"}) {
    SCOPED_TRACE(mode);
    std::string path = dir.File(std::string("copy-") + mode);
    FILE* in = OpenRead(dir.File("source"));
    FILE* out = fopen(path.c_str(), mode);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    const uint64_t offset = 5;
    const uint64_t length = (3 << 20) - 1000;
    EXPECT_TRUE(WriteStream(out, "head", 4));
    EXPECT_TRUE(CopyRange(in, offset, out, length));
    EXPECT_TRUE(WriteStream(out, "tail", 4));
    // A range that runs past the source's end fails.
    EXPECT_FALSE(CopyRange(in, source.size() - 10, out, 20));
    fclose(in);
    fclose(out);
    std::string copied = ReadFileBytes(path);
    ASSERT_GE(copied.size(), 8 + length);
    EXPECT_TRUE(copied.substr(0, 4 + length + 4) ==
                "head" + source.substr(offset, length) + "tail");
  }
}

}  // namespace
}  // namespace kolvane::platform
