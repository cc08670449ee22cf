// Archives made by other tools (with data descriptors among them, and behind a stub) take a
// merged entry and lose a removed one; the peers then test the result and list exactly the
// expected entries.
#include <gtest/gtest.h>

#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using testing::RunCommand;
using testing::ShellQuote;

struct PeerArchive {
  const char* label;
  const char* tool;
  // Makes "made.zip" in the current folder from a.txt, b.txt and sub/c.txt.
  const char* command;
};

const char* const PythonWriter =
    "python3 -c 'import zipfile\nwith zipfile.ZipFile(\"made.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
    " [z.write(n) for n in (\"a.txt\", \"b.txt\", \"sub/c.txt\")]'";
// Written to a pipe, zipfile cannot seek back and puts sizes in data descriptors.
const char* const PythonStreamWriter =
    "python3 -c 'import sys, zipfile\nwith zipfile.ZipFile(sys.stdout.buffer, \"w\", zipfile.ZIP_DEFLATED) as z:\n"
    " [z.write(n) for n in (\"a.txt\", \"b.txt\", \"sub/c.txt\")]' | cat > made.zip";

// ZIP64 blocks in every record; to a pipe, data descriptors with 8-byte sizes as well.
const char* const PythonZip64Writer =
    "python3 -c 'import zipfile\nwith zipfile.ZipFile(\"made.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
    " for n in (\"a.txt\", \"b.txt\", \"sub/c.txt\"):\n"
    "  with open(n, \"rb\") as i, z.open(n, \"w\", force_zip64=True) as o: o.write(i.read())'";
const char* const PythonZip64StreamWriter =
    "python3 -c 'import sys, zipfile\nwith zipfile.ZipFile(sys.stdout.buffer, \"w\", zipfile.ZIP_DEFLATED) as z:\n"
    " for n in (\"a.txt\", \"b.txt\", \"sub/c.txt\"):\n"
    "  with open(n, \"rb\") as i, z.open(n, \"w\", force_zip64=True) as o: o.write(i.read())' | cat > made.zip";

const PeerArchive Peers[] = {
    {"zip", "zip", "zip -qr made.zip a.txt b.txt sub"},
    {"zip_descriptors", "zip", "zip -qr -fd made.zip a.txt b.txt sub"},
    {"sevenzip", "7zz", "7zz a -tzip -bso0 -bsp0 made.zip a.txt b.txt sub"},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf made.zip a.txt b.txt sub"},
    {"python", "python3", PythonWriter},
    {"python_stream", "python3", PythonStreamWriter},
    // A stub in front, offsets counted from behind it, then adjusted for it by zip -A.
    {"stub", "zip", "zip -qr inner.zip a.txt b.txt sub && head -c 4000 /dev/urandom > made.zip && cat inner.zip >> made.zip"},
    {"zip_zip64", "zip", "zip -qr -fz made.zip a.txt b.txt sub"},
    {"python_zip64", "python3", PythonZip64Writer},
    {"python_stream_zip64", "python3", PythonZip64StreamWriter},
    {"stub_zip64", "zip", "zip -qr -fz inner.zip a.txt b.txt sub && head -c 4000 /dev/urandom > made.zip && cat inner.zip >> made.zip"},
    {"stub_adjusted", "zip", "zip -qr inner.zip a.txt b.txt sub && head -c 4000 /dev/urandom > made.zip && cat inner.zip >> made.zip && zip -qA made.zip"},
};

class PeerArchiveTest : public ::testing::TestWithParam<PeerArchive> {};

struct Verdicts {
  int unzip;
  bool sevenZip;
  bool python;
  bool operator==(const Verdicts&) const = default;
};

Verdicts Judge(const std::string& path) {
  return {testing::UnzipStatus(path) == 0 ? 0 : 1, testing::SevenZipAccepts(path),
          testing::PythonAccepts(path)};
}

TEST_P(PeerArchiveTest, MergeAndRemovalKeepThePeersSatisfied) {
  const PeerArchive& peer = GetParam();
  if (!testing::HaveTool(peer.tool)) GTEST_SKIP() << peer.tool << " is not installed";
  testing::TempDir dir;
  std::string folder = dir.path().string();
  testing::WriteFileBytes(dir.File("a.txt"), testing::SampleText(3000));
  testing::WriteFileBytes(dir.File("b.txt"), testing::RandomBytes(2000, 7));
  std::filesystem::create_directory(dir.path() / "sub");
  testing::WriteFileBytes(dir.File("sub/c.txt"), "c");
  ASSERT_EQ(RunCommand("cd " + ShellQuote(folder) + " && " + peer.command), 0);
  std::string archive = dir.File("made.zip");
  std::string names = testing::PythonNames(archive);
  ASSERT_NE(names.find("b.txt"), std::string::npos) << names;
  // Each peer must judge the result as it judged the original (7zz does not open a stub
  // whose offsets ignore it, whatever is done to it).
  Verdicts before = Judge(archive);
  EXPECT_TRUE(before.python);

  std::string source = dir.File("added.zip");
  testing::WriteFileBytes(source, testing::BuildArchive({{"added.txt", "added data"}}));
  ASSERT_EQ(MergeArchive(archive, source), Ok);
  EXPECT_EQ(Judge(archive), before);
  EXPECT_EQ(testing::PythonNames(archive), names.substr(0, names.size() - 1) + "\nadded.txt\n");

  RemovalOutcome outcome;
  ASSERT_EQ(RemoveEntry(archive, "b.txt", &outcome), Ok);
  EXPECT_EQ(Judge(archive), before);
  std::string expected = names;
  expected.erase(expected.find("b.txt\n"), 6);
  EXPECT_EQ(testing::PythonNames(archive), expected.substr(0, expected.size() - 1) + "\nadded.txt\n");
  auto entries = testing::ReadEntries(archive);
  EXPECT_EQ(entries["a.txt"], testing::SampleText(3000));
  EXPECT_EQ(entries["added.txt"], "added data");
  EXPECT_EQ(entries.count("b.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tools, PeerArchiveTest, ::testing::ValuesIn(Peers),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kolvane
