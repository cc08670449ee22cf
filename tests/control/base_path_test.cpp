// Both forms of the base folder rule.
#include "platform/base_path.h"

#include <gtest/gtest.h>

namespace kolvane::platform {
namespace {

// Table-driven checks of how a base folder string is normalised: each row pairs an input with the
// exact result, once for slash-rooted paths and once for drive paths.
struct Case {
  const char* given;
  const char* expected;
};

// Empty input stays empty, while anything not starting with a slash collapses to the bare root.
TEST(BasePath, LinuxForm) {
  const Case cases[] = {
      {"", ""},          {"/", "/"},           {"/data", "/data/"}, {"/data/", "/data/"},
      {"data", "/"},     {"data/files", "/"},  {"x", "/"},          {"\\data", "/"},
      {"D:\\data", "/"}, {"\\\\srv\\s", "/"},  {"./rel/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseRootedBasePath(c.given), c.expected) << c.given;
  EXPECT_EQ(NormaliseBasePath("/data"), "/data/");
}

TEST(BasePath, WindowsForm) {
  // A lone leading backslash is not enough, so "\data" falls back to c:\.
  const Case cases[] = {
      {"", ""},
      {"D:\\data", "D:\\data\\"},
      {"D:\\data\\", "D:\\data\\"},
      {"C:", "C:\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"data\\files", "c:\\"},
      {"\\data", "c:\\"},
      {"/data/", "c:\\"},
      {"x", "c:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseDriveBasePath(c.given), c.expected) << c.given;
}

}  // namespace
}  // namespace kolvane::platform
