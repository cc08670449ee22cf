/*
 * Checks the rules that turn an add request into archive entries: splitting a list, resolving an
 * argument against a base folder, naming the entry and fitting its time into DOS form. Tables hold
 * the cases for lists, arguments and names, and a failure there prints the input.
 * ResolveAddArgument gets FakeFolder as its folder lookup, so the results do not depend on what is
 * on the disk. The prefix length it reports is the value EntryNameForFile takes to cut the base
 * folder off a path.
 */
#include "operations/add_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace kolvane {
namespace {

TEST(AddListTest, SplitsAtSemicolonsAndStopsAtAnEmptyItem) {
  struct Case {
    std::string list;
    std::vector<std::string> items;
  } cases[] = {
      {"a.txt ; b.txt", {"a.txt", "b.txt"}},
      {"a.txt;;b.txt", {"a.txt"}},
      {";a.txt", {}},
      {"a.txt;", {"a.txt"}},
      {"a  ;  b", {"a ", " b"}},  // only the space next to each semicolon goes
      {"a ;; b", {"a"}},
      {"one file", {"one file"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAddList(c.list), c.items) << c.list;

  // The separator after the last name leaves an empty item at the end, which stops the split
  // without being counted: 500 items, not 501.
  std::string longList;
  for (int i = 0; i < 500; ++i) longList += "folder/file" + std::to_string(i) + ".txt ; ";
  EXPECT_EQ(SplitAddList(longList).size(), 500u);  // far beyond 1,001 characters
  EXPECT_EQ(TrimWhiteSpace(" \t a b \r\n"), "a b");
}

// Compares the whole text: "docs" is a folder here, "docs/" is not.
bool FakeFolder(const std::string& path) {
  static const std::set<std::string> folders = {"docs", "/base/docs", "/abs/dir"};
  return folders.count(path) != 0;
}

TEST(AddArgumentTest, BaseFolderFoldersAndSplit) {
  struct Case {
    std::string argument, base, path, folderPart, mask;
    // Length of the base folder within the path: 6 for "/base/", 0 when the base is empty or the
    // argument starts at the root.
    size_t prefix;
    bool pattern;
  } cases[] = {
      {"a.txt", "", "a.txt", "", "a.txt", 0, false},
      {"a.txt", "/base/", "/base/a.txt", "/base/", "a.txt", 6, false},
      {"docs\\*.txt", "/base/", "/base/docs/*.txt", "/base/docs/", "*.txt", 6, true},
      {"docs", "/base/", "/base/docs/*", "/base/docs/", "*", 6, true},
      {"docs", "", "docs/*", "docs/", "*", 0, true},
      {"docs\\", "", "docs/*", "docs/", "*", 0, true},
      {"/abs/dir", "/base/", "/abs/dir/*", "/abs/dir/", "*", 0, true},
      {"\\abs\\f.txt", "/base/", "/abs/f.txt", "/abs/", "f.txt", 0, false},
      {"c:/x.txt", "/base/", "/base/c:/x.txt", "/base/c:/", "x.txt", 6, false},
  };
  for (const Case& c : cases) {
    ResolvedArgument r = ResolveAddArgument(c.argument, c.base, FakeFolder);
    EXPECT_EQ(r.path, c.path) << c.argument;
    EXPECT_EQ(r.folderPart, c.folderPart) << c.argument;
    EXPECT_EQ(r.mask, c.mask) << c.argument;
    EXPECT_EQ(r.basePrefixLength, c.prefix) << c.argument;
    EXPECT_EQ(r.isPattern, c.pattern) << c.argument;
  }
}

TEST(EntryNameTest, FileNamesNeverAbsolute) {
  struct Case {
    std::string path;
    size_t prefix;
    bool preserve;
    std::string name;
  } cases[] = {
      {"/base/docs/a.txt", 6, true, "docs/a.txt"},
      {"/base/docs/a.txt", 6, false, "a.txt"},
      {"/data/docs/a.txt", 0, true, "data/docs/a.txt"},
      {"c:/Data/docs/a.txt", 0, true, "Data/docs/a.txt"},
      {"//server/share/dir/a.txt", 0, true, "dir/a.txt"},
      {"//server/a.txt", 0, true, "server/a.txt"},  // too few slashes for a share root
      {"docs/a.txt", 0, true, "docs/a.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryNameForFile(c.path, c.prefix, c.preserve), c.name) << c.path;
}

TEST(EntryNameTest, MemoryNames) {
  struct Case {
    std::string filename, base;
    bool preserve;
    std::string name;
  } cases[] = {
      {"/data/docs\\a.txt", "/data/", true, "docs/a.txt"},
      {"/data/docs\\a.txt", "/data/", false, "a.txt"},
      {"C:\\Data\\a.txt", "", true, "Data/a.txt"},
      {"\\\\server\\share\\a.txt", "", true, "server/share/a.txt"},
      {"docs/a.txt", "/data/", true, "docs/a.txt"},  // no base folder to take off
      {" spaced.txt", "", true, " spaced.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryNameForMemory(c.filename, c.base, c.preserve), c.name) << c.filename;
}

TEST(EntryTimeTest, ClampsToTheDosRange) {
  CalendarTime inRange{2004, 7, 15, 12, 30, 58};
  CalendarTime early{1975, 11, 10, 10, 10, 10};
  CalendarTime late{2108, 1, 1, 0, 0, 0};
  auto same = [](const CalendarTime& a, const CalendarTime& b) {
    return a.second == b.second && a.minute == b.minute && a.hour == b.hour &&
           a.day == b.day && a.month == b.month && a.year == b.year;
  };
  EXPECT_TRUE(same(ClampToDosRange(inRange, true), inRange));
  EXPECT_TRUE(same(ClampToDosRange(early, true), CalendarTime{1980, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(same(ClampToDosRange(late, true), CalendarTime{2107, 12, 31, 23, 59, 58}));
  // With false as the second argument even a time within the range gives way to the start of 1980.
  EXPECT_TRUE(same(ClampToDosRange(inRange, false), CalendarTime{1980, 1, 1, 0, 0, 0}));
  // The date is the high word, (127 << 9) | (12 << 5) | 31 = 0xff9f; the time is the low word, (23
  // << 11) | (59 << 5) | 29 = 0xbf7d, with seconds stored in steps of two.
  EXPECT_EQ(EntryTimeToDosDate(ClampToDosRange(late, true)), 0xff9fbf7du);
}

}  // namespace
}  // namespace kolvane
