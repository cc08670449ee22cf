/*
 * Checks against a table that stored entry names become relative paths with forward slashes.
 */
#include "archive/safe_entry_path.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

// Parent steps are dropped rather than resolved, so a/./b/../c keeps its b and gives a/b/c. Drive
// prefixes and a network path's server and share go too, while a trailing slash stays unless
// nothing else is left.
TEST(SafeEntryPathTest, KeepsNamesInsideTheFolderTheyAreJoinedTo) {
  struct Case {
    const char* stored;
    const char* safe;
  } cases[] = {
      {"a.txt", "a.txt"},
      {"docs/b.txt", "docs/b.txt"},
      {"docs/", "docs/"},
      {"../../etc/passwd", "etc/passwd"},
      {"/abs/x", "abs/x"},
      {"a/./b/../c", "a/b/c"},
      {"docs\\..\\..\\win.ini", "docs/win.ini"},
      {"C:\\Windows\\x.dll", "Windows/x.dll"},
      {"c:relative.txt", "relative.txt"},
      {"//server/share/dir/f", "dir/f"},
      {"\\\\server\\share\\f", "f"},
      {"a//b///c/", "a/b/c/"},
      {"..", ""},
      {"../", ""},
      {"/", ""},
      {"", ""},
      {"...", "..."},
      {"..a/b..", "..a/b.."},
  };
  for (const Case& one : cases) EXPECT_EQ(MakeSafeEntryPath(one.stored), one.safe) << one.stored;
}

}  // namespace
}  // namespace kolvane
