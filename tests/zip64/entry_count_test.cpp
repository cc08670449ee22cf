// 70,000 entries: more than the end record's 16-bit count holds. Python's archive lists and
// tests every one (never 65,535 of them reported as the whole); ours passes the peers.
#include <gtest/gtest.h>

#include <filesystem>

#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

// Must stay above 65,535 for the tests to mean anything. The Python check in the second test
// spells out the last entry, d6/f69999.txt, so it has to change along with this number.
constexpr int32_t Count = 70000;

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

// Spreads the entries over seven folders by remainder: 65536 % 7 is 2, which gives
// "d2/f65536.txt". The Python script in the first test builds its names by the same formula, and
// the two must agree.
std::string NameOf(int32_t i) {
  std::string name = "d";
  name += std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
  return name;
}

TEST(EntryCount, PythonsSeventyThousandEntriesAreListedAndTested) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir dir;
  const std::string path = dir.File("many.zip");
  ASSERT_EQ(RunCommand("python3 -c \"import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       " for i in range(" + std::to_string(Count) + "):\n"
                       "  z.writestr('d%d/f%d.txt' % (i % 7, i), str(i))\" " + ShellQuote(path)),
            0);
  CKolvaneCtrl control;
  ASSERT_EQ(control.OpenZip(T(path)), 0);
  ASSERT_EQ(control.FileCount(), Count);
  // The first and last entries, and the three around the point where a 16-bit count would run out
  // or wrap.
  for (int32_t i : {0, 65534, 65535, 65536, Count - 1}) {
    EXPECT_EQ(control.Filename(i), T(NameOf(i)));
    // Each entry holds its own index in decimal, so its size is the digit count: 1 for entry 0, 5
    // for 65536.
    EXPECT_EQ(control.FileSize64(i), static_cast<int64_t>(std::to_string(i).size()));
  }
  // Every entry tests, the ones past the 16-bit count included.
  for (int32_t i = 0; i < Count; ++i) ASSERT_EQ(control.TestFile(T(NameOf(i))), 0) << i;
  control.SetBasePath(T(dir.File("out")));
  EXPECT_EQ(control.ExtractFile(T(NameOf(Count - 1))), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out/" + NameOf(Count - 1))), std::to_string(Count - 1));
}

TEST(EntryCount, OurArchiveOfSeventyThousandFilesPassesThePeers) {
  TempDir dir;
  // One folder for each remainder NameOf can give; the 7 here must match its modulus.
  for (int32_t i = 0; i < 7; ++i) std::filesystem::create_directories(dir.File("src/d" + std::to_string(i)));
  for (int32_t i = 0; i < Count; ++i) WriteFileBytes(dir.File("src/" + NameOf(i)), std::to_string(i));
  const std::string path = dir.File("ours.zip");
  {
    // The block ends the control's life before the peers open the archive.
    CKolvaneCtrl control;
    ASSERT_EQ(control.CreateZip(T(path), T("")), 0);
    control.SetBasePath(T(dir.File("src")));
    ASSERT_EQ(control.AddFile(T("*"), T("")), 0);
    control.Close();
  }
  const std::string quoted = ShellQuote(path);
  if (PeerAvailable("unzip")) {
    EXPECT_EQ(RunCommand("unzip -tqq " + quoted + " >/dev/null"), 0);
  }
  if (PeerAvailable("7zz")) {
    EXPECT_EQ(RunCommand("7zz t -bd " + quoted + " >/dev/null"), 0);
  }
  if (PeerAvailable("python3")) {
    // sys.exit takes the result of the "or" chain: False exits with 0, while True, from a wrong
    // count, wrong content or a failed testzip, exits with 1.
    EXPECT_EQ(RunCommand("python3 -c \"import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "names = z.namelist()\n"
                         "sys.exit(len(names) != " + std::to_string(Count) + " or "
                         "z.read('d6/f69999.txt') != b'69999' or z.testzip() is not None)\" " +
                         quoted),
              0);
  }
  if (PeerAvailable("bsdtar")) {
    EXPECT_EQ(RunCommand("test \"$(bsdtar -tf " + quoted + " | wc -l)\" = " + std::to_string(Count)), 0);
  }
  CKolvaneCtrl control;
  ASSERT_EQ(control.OpenZip(T(path)), 0);
  // An exact match also means that the seven folders added no entries of their own.
  EXPECT_EQ(control.FileCount(), Count);
}

}  // namespace
}  // namespace kolvane::testing
