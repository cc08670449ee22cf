// Archives made by zip, 7zz and Python's zipfile, with and without a password: ExtractFile of
// everything gives the same files, bytes, times (to the two-second DOS resolution) and
// read-only bits as unzip gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "operations_extract/extract_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// Fills `root` with one case for each way a copy can differ: compressible text, random bytes, an
// empty file, an empty folder, nesting, a space in names and a read-only file.
void MakeSourceTree(const std::string& root) {
  fs::create_directories(root + "/sub/deep");
  fs::create_directories(root + "/empty folder");
  WriteFileBytes(root + "/text.txt", SampleText(150000));
  WriteFileBytes(root + "/random.bin", RandomBytes(300000, 7));
  WriteFileBytes(root + "/empty.txt", "");
  WriteFileBytes(root + "/sub/deep/nested.txt", SampleText(5000));
  WriteFileBytes(root + "/read only.txt", "locked");
  fs::permissions(root + "/read only.txt", fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
  // Distinct, older times, so that restoring them is visible.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  // File times step by one hour, so a time given to the wrong file misses by far more than the two
  // seconds allowed. The iteration order is unspecified, but both unpacked trees come from the
  // same archive, so it does not matter which file gets which hour.
  int step = 0;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) fs::last_write_time(item.path(), old + std::chrono::hours(step++));
}

// For a folder, `bytes`, `readOnly` and `time` keep their defaults.
struct TreeItem {
  std::string path;
  bool isFolder;
  std::string bytes;
  bool readOnly;
  fs::file_time_type time;
};

std::vector<TreeItem> ReadTree(const fs::path& root) {
  std::vector<TreeItem> items;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    TreeItem one{fs::relative(item.path(), root).string(), item.is_directory(), "", false, {}};
    if (!one.isFolder) {
      one.bytes = ReadFileBytes(item.path().string());
      // Read-only means that the owner's write bit is absent; the bits of group and others are not
      // looked at.
      one.readOnly = (fs::status(item.path()).permissions() & fs::perms::owner_write) ==
                     fs::perms::none;
      one.time = fs::last_write_time(item.path());
    }
    items.push_back(std::move(one));
  }
  // Directory iteration has no fixed order, so the lists are sorted to let two trees be compared
  // index by index.
  std::sort(items.begin(), items.end(),
            [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  return items;
}

void ExpectSameTrees(const fs::path& ours, const fs::path& theirs) {
  const std::vector<TreeItem> a = ReadTree(ours), b = ReadTree(theirs);
  // Unequal counts end this helper here, which keeps the loop below from indexing past the end of
  // `b`; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(b[i].path);
    EXPECT_EQ(a[i].path, b[i].path);
    EXPECT_EQ(a[i].isFolder, b[i].isFolder);
    if (a[i].isFolder) continue;
    // A mismatch is reported as a plain false, without printing up to 300000 bytes from both
    // sides.
    EXPECT_TRUE(a[i].bytes == b[i].bytes);
    EXPECT_EQ(a[i].readOnly, b[i].readOnly);
    // The smaller time is taken from the larger. A plain difference for a file 5 s too old would
    // be -5 s and would pass the limit below.
    const auto apart = a[i].time > b[i].time ? a[i].time - b[i].time : b[i].time - a[i].time;
    EXPECT_LE(apart, std::chrono::seconds(2));
  }
}

class PeerArchivesTest : public ExtractTest {};

TEST_F(PeerArchivesTest, ExtractionMatchesUnzip) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not available";
  const std::string source = folder_.File("source");
  MakeSourceTree(source);
  // The script runs inside the source folder. Cutting two characters turns "./sub/deep" into
  // "sub/deep", and adding `folders` to the names stores the empty folder too.
  const std::string python =
      "import os, zipfile\n"
      "z = zipfile.ZipFile('../python.zip', 'w', zipfile.ZIP_DEFLATED)\n"
      "for top, folders, files in os.walk('.'):\n"
      "    for name in folders + files: z.write(os.path.join(top, name)[2:])\n"
      "z.close()\n";
  // The commands write to "../", so the archive lands beside the source tree, where
  // `folder_.File(archive)` finds it, and is not packed into itself.
  struct Maker {
    const char* label;
    const char* tool;
    std::string command;  // run in the source folder
    const char* archive;
    const char* password;
  } makers[] = {
      {"zip", "zip", "zip -q -r ../zip.zip .", "zip.zip", ""},
      {"zip -P", "zip", "zip -q -r -P s3cret ../zip-p.zip .", "zip-p.zip", "s3cret"},
      {"7zz", "7zz", "7zz a -tzip ../7zz.zip .", "7zz.zip", ""},
      {"7zz -p", "7zz", "7zz a -tzip -ps3cret ../7zz-p.zip .", "7zz-p.zip", "s3cret"},
      {"python", "python3", "python3 -c " + ShellQuote(python), "python.zip", ""},
  };
  int checked = 0;
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.label);
    if (!PeerAvailable(m.tool)) continue;
    ASSERT_TRUE(RunIn(source, m.command));
    const std::string archive = folder_.File(m.archive);
    const std::string theirs = archive + ".unzip";
    // unzip makes the reference tree. Its -o overwrites without asking, so the run cannot stop at
    // a prompt.
    ASSERT_TRUE(RunIn(folder_.path().string(), "unzip -q -o -P " + ShellQuote(m.password) + " " +
                                                   ShellQuote(archive) + " -d " +
                                                   ShellQuote(theirs)));
    OpenArchive(archive);
    const std::string ours = UseOutputFolder(std::string(m.archive) + ".ours");
    // Set in each round, with an empty string too, so that the password of one archive does not
    // carry over to the next.
    control_.SetPassword(Wide(m.password));
    EXPECT_EQ(control_.ExtractFile(u"*"), 0);
    ExpectSameTrees(ours, theirs);
    EXPECT_EQ(fs::status(theirs + "/read only.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);  // so that the comparison of read-only bits means something
    ++checked;
  }
  // Missing tools are passed over one by one; the test counts as skipped when not a single archive
  // could be compared.
  if (checked == 0) GTEST_SKIP() << "no archiving tool is available";
}

}  // namespace
}  // namespace kolvane::testing
