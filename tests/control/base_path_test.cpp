// Both forms of the base folder rule.
#include "platform/base_path.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace kolvane::platform {
namespace {

struct Case {
  const char* given;
  const char* current;
  const char* expected;
};

TEST(BasePath, LinuxForm) {
  const Case cases[] = {
      {"", "/home/u", ""},
      {"/", "/home/u", "/"},
      {"/data", "/home/u", "/data/"},
      {"/data/", "/home/u", "/data/"},
      // A relative value is a folder below the current one, never the root.
      {"data", "/home/u", "/home/u/data/"},
      {"data/files/", "/home/u/", "/home/u/data/files/"},
      {"restore-here", "/", "/restore-here/"},
      {"./rel/", "/w", "/w/./rel/"},
      {"\\data", "/w", "/w/\\data/"},
      {"D:\\data", "/w", "/w/D:\\data/"},
      // Without a current folder (it was removed) the root stands in, as it used to.
      {"data", "", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormaliseRootedBasePath(c.given, c.current), c.expected) << c.given;
  EXPECT_EQ(NormaliseBasePath("/data"), "/data/");
}

TEST(BasePath, WindowsForm) {
  const Case cases[] = {
      {"", "D:\\work", ""},
      {"D:\\data", "E:\\w", "D:\\data\\"},
      {"D:\\data\\", "E:\\w", "D:\\data\\"},
      {"C:", "E:\\w", "C:\\"},
      {"\\\\server\\share", "E:\\w", "\\\\server\\share\\"},
      {"data\\files", "D:\\work", "D:\\work\\data\\files\\"},
      {"x", "D:\\", "D:\\x\\"},
      {"\\data", "D:\\work", "D:\\data\\"},
      {"/data/", "D:\\work", "D:/data/\\"},
      {"x", "\\\\srv\\share\\dir", "\\\\srv\\share\\dir\\x\\"},
      {"\\x", "\\\\srv\\share\\dir", "\\\\srv\\share\\x\\"},
      {"x", "", "c:\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormaliseDriveBasePath(c.given, c.current), c.expected) << c.given;
}

}  // namespace
}  // namespace kolvane::platform
