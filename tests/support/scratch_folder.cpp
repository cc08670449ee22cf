/*
 * Creates a randomly named folder for one test and deletes it again, next to two helpers for whole
 * files. The constructor returns only once path_ names a folder it has just made, and throws
 * otherwise, so the destructor never runs without one. Writing throws on failure, while reading a
 * file that cannot be opened gives an empty string.
 */
#include "support/scratch_folder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace kolvane::testing {

ScratchFolder::ScratchFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8];
    if (!platform::FillRandom(random, sizeof random)) break;
    char name[32];
    std::snprintf(name, sizeof name, "kolvane-test-%02x%02x%02x%02x%02x%02x%02x%02x", random[0],
                  random[1], random[2], random[3], random[4], random[5], random[6], random[7]);
    std::error_code error;
    // create_directory gives false for a folder that already exists, so a name clash leads to
    // another attempt with fresh bytes instead of two tests sharing a folder.
    if (std::filesystem::create_directory(base / name, error)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all, error);
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Changing permissions follows a link to its target, which may lie outside this folder, so
    // links are left as they are.
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

void WriteTextFile(const std::string& path, const std::string& content) {
  std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace kolvane::testing
