/*
 * Implements the helpers that give tests real files on disk, repeatable data and a way to run
 * outside tools. A TempDir owns one folder from construction to destruction, and paths built
 * through File lie below it. The file functions throw on failure instead of recording a test
 * failure. The tool checks build on each other: PeerAvailable asks HaveTool, which quotes the name
 * with ShellQuote and reads the exit status from RunCommand.
 */
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kolvane::testing {

TempDir::TempDir() {
  std::random_device device;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a folder made by somebody else
  // is never adopted; another random name is tried instead.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "kolvane-test-" << std::hex << device() << device();
    std::filesystem::path candidate = base / name.str();
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // permissions() follows symbolic links, so without this test the clean-up would change the
    // mode of a link's target, which may lie outside the folder.
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::File(const std::string& name) const { return (path_ / name).string(); }

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::path file(path);
  // A bare file name has an empty parent path, for which there is no folder to create.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string SampleText(size_t count) {
  static const char* const words[] = {"archive ", "entry ", "central ", "directory ",
                                      "deflate ", "record\n", "local ", "header "};
  std::string text;
  // The i / 5 term shifts the pattern every five words; the indexes start 0, 7, 6, 5, 4, 4, giving
  // "archive header local ...".
  for (size_t i = 0; text.size() < count; ++i) text += words[(i * 7 + i / 5) % 8];
  text.resize(count);
  return text;
}

std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunCommand(const std::string& commandLine) {
  int status = std::system(commandLine.c_str());
  if (status == -1) return -1;
  // std::system returns a wait status on POSIX: the exit code sits in bits 8-15.
  if ((status & 0x7f) != 0) return -1;
  return (status >> 8) & 0xff;
}

bool HaveTool(const std::string& tool) {
  return RunCommand("command -v " + ShellQuote(tool) + " >/dev/null 2>&1") == 0;
}

bool PeerAvailable(const std::string& tool) {
  if (HaveTool(tool)) return true;
  // GTEST_SKIP contains a return without a value, which would not compile in a bool function. The
  // lambda absorbs it, so the calling test must itself return on false.
  [&] { GTEST_SKIP() << tool << " is not installed: its verdict is not checked"; }();
  return false;
}

}  // namespace kolvane::testing
