// What list and extract print: attributes as modes, names below the destination, the summary.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/raw_zip.h"

namespace kolvane::cli_test {
namespace {

using testing::RawEntry;

// The listing's line for `name`.
std::string LineOf(const std::string& listing, const std::string& name) {
  // Matches by suffix and returns the first hit, so a name that also ends an earlier line would
  // pick that line: "b.txt" finds "docs/b.txt" if it comes first.
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    // The last line may lack a newline; it then ends with the text.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
      return line;
    start = end + 1;
  }
  return "";
}

TEST(CliOutput, ListShowsUnixModesAndDosAttributes) {
  CliSandbox box;
  struct Case {
    const char* name;
    // High 16 bits hold the Unix mode, low bits the DOS attributes: 0104755 is a regular file
    // (0100000) with setuid (04000) and 0755, hence the "s" in the owner's execute place.
    uint32_t external;
    // The high byte names the system, 3 for Unix and 0 for DOS; the low byte 0x14 is version 2.0.
    uint16_t madeBy;
    const char* shown;
  } cases[] = {
      {"plain.txt", 0100644u << 16, 0x0314, "-rw-r--r--"},
      {"tool", 0100755u << 16, 0x0314, "-rwxr-xr-x"},
      {"secret", 0100600u << 16, 0x0314, "-rw-------"},
      {"setuid", 0104755u << 16, 0x0314, "-rwsr-xr-x"},
      {"shared/", (041777u << 16) | 0x10, 0x0314, "drwxrwxrwt"},
      {"link", 0120777u << 16, 0x0314, "lrwxrwxrwx"},
      {"dos.txt", 0x21, 0x0014, "00000021"},  // made on DOS: the attribute bits
  };
  std::vector<RawEntry> entries;
  for (const Case& c : cases) {
    // A trailing slash marks a folder entry, which carries no data.
    RawEntry entry(c.name, c.name[std::string(c.name).size() - 1] == '/' ? "" : "data\n");
    entry.externalAttributes = c.external;
    entry.versionMadeBy = c.madeBy;
    entries.push_back(entry);
  }
  box.WriteFile("modes.zip", testing::BuildRawZip(entries));
  RunResult listed = box.Run({"list", "modes.zip"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const Case& c : cases) {
    std::string line = LineOf(listed.out, c.name);
    ASSERT_FALSE(line.empty()) << c.name << "\n" << listed.out;
    // The spaces around the mode make the whole column match, not a part of a longer one.
    EXPECT_NE(line.find(std::string("  ") + c.shown + " "), std::string::npos) << line;
  }
  // Skipping leaves the test body, so the checks that need no peer come before it.
  if (!HasPeer("zipinfo")) GTEST_SKIP() << "zipinfo is not installed: modes not compared with it";
  {  // zipinfo shows the same mode letters
    box.Shell("zipinfo modes.zip > peer.txt 2>/dev/null");
    const std::string peer = box.ReadFile("peer.txt");
    for (const Case& c : cases) {
      if (c.madeBy != 0x0314) continue;
      // Ten characters: the type letter and nine permission letters. A missing name gives an empty
      // string, which fails the comparison.
      EXPECT_EQ(LineOf(peer, c.name).substr(0, 10), c.shown) << c.name;
    }
  }
}

TEST(CliOutput, ExtractNamesFilesBelowTheDestinationAndCountsFailures) {
  CliSandbox box;
  testing::RawZip zip = testing::BuildRawZipParts(
      {RawEntry("docs/a.txt", "alpha\n"), RawEntry("b.txt", "bravo\n"), RawEntry("c.txt", "charlie\n"),
       RawEntry("d.txt", "delta\n")},
      {});
  // 30 bytes of fixed local header and a five-byte name precede the data, so this flips a bit in
  // its second byte. The offset fits b.txt, c.txt and d.txt, not the longer docs/a.txt.
  for (size_t damaged : {1u, 2u, 3u}) zip.bytes[zip.localOffsets[damaged] + 30 + 5 + 1] ^= 0x20;
  box.WriteFile("d.zip", zip.bytes);
  RunResult extracted = box.Run({"extract", "d.zip", "-d", "out/here"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("  extracting: docs/a.txt\n"), std::string::npos) << extracted.err;
  EXPECT_EQ(extracted.err.find(box.folder()), std::string::npos) << extracted.err;
  const std::string summary = "kolvane: 3 entries failed\n";
  // Without this guard a shorter output would wrap the unsigned subtraction below and make substr
  // throw.
  ASSERT_GE(extracted.err.size(), summary.size());
  EXPECT_EQ(extracted.err.substr(extracted.err.size() - summary.size()), summary) << extracted.err;
  EXPECT_EQ(box.ReadFile("out/here/docs/a.txt"), "alpha\n");

  // The summary is expected even with -q.
  RunResult tested = box.Run({"test", "d.zip", "-q"});
  EXPECT_EQ(tested.status, 1);
  EXPECT_NE(tested.err.find(summary), std::string::npos) << tested.err;
}

TEST(CliOutput, MessagesNameTheFileAndTheCause) {
  CliSandbox box;
  box.WriteFile("a.txt", "alpha\n");
  ASSERT_EQ(box.Shell("mkfifo pipe"), 0);
  RunResult fifo = box.Run({"create", "f.zip", "pipe", "-q"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.err.find("kolvane: pipe: not a file, folder or link (a FIFO"), std::string::npos)
      << fifo.err;

  ASSERT_EQ(box.Run({"create", "h.zip", "a.txt", "-q"}).status, 0);
  // A second hard link to the archive makes remove fail.
  ASSERT_EQ(box.Shell("ln h.zip other.zip"), 0);
  RunResult linked = box.Run({"remove", "h.zip", "a.txt", "-q"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_NE(linked.err.find("keeps the links"), std::string::npos) << linked.err;
  EXPECT_NE(linked.err.find("kolvane: h.zip: Couldn't open ZIP"), std::string::npos) << linked.err;
}

}  // namespace
}  // namespace kolvane::cli_test
