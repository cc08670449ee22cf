// Temporary siblings, where rewrites and the command line stage a new archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "support/test_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace kolvane::platform {
namespace {

#if !defined(_WIN32)
// A temporary sibling is private to its maker: a hidden name beside the target, mode 0600, and
// closed in any program started while it is open.
TEST(TempSiblingTest, IsPrivateAndNotInherited) {
  testing::TempDir folder;
  TempFile temp = CreateTempSibling(folder / "archive.zip");
  ASSERT_NE(temp.stream, nullptr);
  EXPECT_EQ(std::filesystem::path(temp.path).parent_path(), folder.path());
  EXPECT_EQ(std::filesystem::path(temp.path).filename().string().rfind(".kolvane-", 0), 0u);
  struct stat info {};
  ASSERT_EQ(fstat(fileno(temp.stream), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(fcntl(fileno(temp.stream), F_GETFD) & FD_CLOEXEC, 0);
  DiscardTemp(temp);
}
#endif

}  // namespace
}  // namespace kolvane::platform
