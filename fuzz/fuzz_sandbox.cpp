/*
 * Keeps one randomly named temporary tree per sandbox and describes its state, so that a caller
 * can compare listings taken before and after an operation. The constructor makes only the input
 * folder, so Reset must run before the destination is used. A broken check ends in abort, which
 * runs no destructors and so leaves the tree on disk.
 */
#include "fuzz_sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace kolvane::fuzzing {

namespace fs = std::filesystem;

namespace {

void WriteWhole(const std::string& path, const char* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes, static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write a sandbox file");
}

// A file that cannot be opened reads as an empty string, without an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

Sandbox::Sandbox() {
  std::random_device seed;
  root_ = (fs::temp_directory_path() / ("kolvane-fuzz-" + std::to_string(seed()))).string();
  std::error_code error;
  fs::create_directories(root_ + "/in", error);
  if (error) Fail("cannot make the sandbox");
  archive_ = root_ + "/in/archive.zip";
  inputFolder_ = root_ + "/in/";
  // The depth keeps climbing paths inside the listed tree: from here "../../../sentinel.txt"
  // reaches work/one/sentinel.txt, and five ".." steps reach root_ itself.
  destination_ = root_ + "/work/one/two/three/destination/";
}

Sandbox::~Sandbox() {
  std::error_code error;
  fs::remove_all(root_, error);
}

void Sandbox::Reset(const uint8_t* bytes, size_t size) {
  std::error_code error;
  fs::remove_all(root_ + "/work", error);
  fs::create_directories(destination_, error);
  if (error) Fail("cannot make the destination");
  WriteWhole(root_ + "/work/one/sentinel.txt", "sentinel", 8);
  WriteWhole(inputFolder_ + AddedName, AddedContent, std::char_traits<char>::length(AddedContent));
  WriteWhole(archive_, reinterpret_cast<const char*>(bytes), size);
}

std::map<std::string, std::string> Sandbox::Outside() const {
  std::map<std::string, std::string> listing;
  std::error_code error;
  // The walk yields folder paths without a trailing slash, so it is cut off for the comparison
  // below to match.
  const std::string destination = destination_.substr(0, destination_.size() - 1);
  fs::recursive_directory_iterator walk(root_, fs::directory_options::none, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::path& path = walk->path();
    if (path.string() == destination) {
      walk.disable_recursion_pending();
      continue;
    }
    // Describes a link itself rather than its target, so a link swapped in for a file changes the
    // listing.
    const fs::file_status status = walk->symlink_status();
    std::string description;
    if (fs::is_symlink(status)) description = "link " + fs::read_symlink(path, error).string();
    else if (fs::is_directory(status)) description = "folder";
    else description = "file " + std::to_string(std::hash<std::string>()(ReadWhole(path.string())));
    listing[path.string()] = description;
  }
  if (error) Fail("cannot list the sandbox");
  return listing;
}

std::string Sandbox::ReadArchive() const { return ReadWhole(archive_); }

}  // namespace kolvane::fuzzing
