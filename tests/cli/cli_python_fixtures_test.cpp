// The archives of Python's zipfile tests (Debian's libpython3.11-testsuite installs them), the
// fixture files and the bad-CRC archives its test classes hold, read through the program
// with the expectations Python's tests state. Rows where this program differs say so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

namespace fs = std::filesystem;

const char* const PythonTests = "/usr/lib/python3.11/test";

struct PythonEntry {
  const char* name;
  const char* contains;  // a part of the content Python's test looks for ("" for any)
  bool folder = false;
  bool checksumError = false;
};

struct PythonArchive {
  const char* source;  // a file below the test folder, or "Class.attribute" of test_zipfile
  bool opens;
  std::vector<PythonEntry> entries;
  const char* difference = "";
};

const std::vector<PythonArchive>& PythonArchives() {
  static const std::vector<PythonArchive> table = {
      // Python reads the name without the UTF-8 flag as CP437 ("filename_with_\u00e6o\u00e5.txt");
      // extraction here writes the stored bytes as the file's name, as unzip does.
      {"zip_cp437_header.zip", true,
       {{"filename_with_\x91o\x86.txt", "EOF"}, {"filename_without.txt", "EOF"}},
       "the file is named with the stored CP437 bytes"},
      {"zipdir.zip", true, {{"a", "", true}, {"a/b", "", true}, {"a/b/c", ""}}},
      {"ziptestdata/exe_with_zip", true, {{"testdata_module_inside_zip.py", "FAVORITE_NUMBER"}}},
      {"ziptestdata/exe_with_z64", true, {{"-", "FAVORITE_NUMBER"}}},
      {"StoredBadCrcTests.zip_with_bad_crc", true, {{"afile", "", false, true}}},
      {"DeflateBadCrcTests.zip_with_bad_crc", true, {{"afile", "", false, true}}},
      {"Bzip2BadCrcTests.zip_with_bad_crc", true, {{"afile", "", false, true}}},
      {"LzmaBadCrcTests.zip_with_bad_crc", true, {{"afile", "", false, true}}},
      // One entry needs version 12.0. Python refuses the whole archive when it opens; this
      // program opens it and refuses that entry by name.
      {"unsupported-version", false, {}, "the archive opens here; its entry is refused"},
  };
  return table;
}

// test_unsupported_version's archive, as the test writes it out.
const char UnsupportedVersion[] =
    "PK\x03\x04x\x00\x00\x00\x00\x00!p\xa1@\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00xPK\x01\x02x\x03x\x00\x00\x00\x00"
    "\x00!p\xa1@\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00xPK\x05\x06"
    "\x00\x00\x00\x00\x01\x00\x01\x00/\x00\x00\x00\x1f\x00\x00\x00\x00\x00";

// Writes the row's archive to a.zip in the sandbox; false when it cannot be had.
bool WriteArchive(const CliSandbox& box, const std::string& source) {
  if (source == "unsupported-version") {
    box.WriteFile("a.zip", std::string(UnsupportedVersion, sizeof UnsupportedVersion - 1));
    return true;
  }
  const size_t dot = source.find('.');
  if (dot != std::string::npos && source.substr(dot) == ".zip_with_bad_crc") {
    // The class attribute, read from the installed test module.
    return box.Shell("python3 -c 'import sys; sys.path.insert(0, \"/usr/lib/python3.11\"); "
                     "from test import test_zipfile as t; "
                     "sys.stdout.buffer.write(t." +
                     source + ")' > a.zip 2>/dev/null") == 0;
  }
  return box.Shell("cp " + ShellQuote(std::string(PythonTests) + "/" + source) + " a.zip") == 0;
}

int RunProgram(const CliSandbox& box, const std::string& arguments, std::string* output) {
  const int status =
      box.Shell(ShellQuote(ProgramPath()) + " " + arguments + " > out.txt 2>&1");
  *output = box.ReadFile("out.txt");
  return status;
}

TEST(PythonFixtures, EachArchiveReadsAsPythonsTestsExpect) {
  if (!fs::exists(std::string(PythonTests) + "/test_zipfile.py"))
    GTEST_SKIP() << PythonTests << " is missing (Debian package libpython3.11-testsuite)";
  for (const PythonArchive& row : PythonArchives()) {
    SCOPED_TRACE(std::string(row.source) + (*row.difference ? " (differs: " : "") +
                 row.difference + (*row.difference ? ")" : ""));
    CliSandbox box;
    ASSERT_TRUE(WriteArchive(box, row.source));
    std::string tested;
    const int status = RunProgram(box, "test a.zip", &tested);
    bool anyChecksumError = !row.opens;
    for (const PythonEntry& entry : row.entries) anyChecksumError |= entry.checksumError;
    EXPECT_EQ(status == 0, !anyChecksumError) << tested;
    std::string extracted;
    RunProgram(box, "extract -d out a.zip", &extracted);
    for (const PythonEntry& entry : row.entries) {
      SCOPED_TRACE(entry.name);
      const std::string path = box.Path("out/" + std::string(entry.name));
      if (entry.folder) {
        EXPECT_TRUE(fs::is_directory(path)) << extracted;
        continue;
      }
      if (!fs::is_regular_file(path)) {
        ADD_FAILURE() << "not extracted: " << extracted;
        continue;
      }
      EXPECT_NE(box.ReadFile("out/" + std::string(entry.name)).find(entry.contains),
                std::string::npos);
      if (entry.checksumError) {
        EXPECT_NE(tested.find(entry.name), std::string::npos) << tested;
      }
    }
    if (!row.opens) {
      EXPECT_NE(tested.find("needs version 12.0"), std::string::npos) << tested;
      EXPECT_TRUE(!fs::exists(box.Path("out/x")));
    }
  }
}

}  // namespace
}  // namespace kolvane::cli_test
