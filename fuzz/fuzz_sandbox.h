// The private folder tree in which the control fuzz targets run: the archive under test, a
// file to add, and a destination for extraction a few folders deep, beside a sentinel file.
// A listing of everything in the tree tells whether anything was written where it must not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kolvane::fuzzing {

class Sandbox {
 public:
  Sandbox();  // aborts when the tree cannot be made
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& archive() const { return archive_; }
  const std::string& destination() const { return destination_; }  // ends with '/'
  const std::string& inputFolder() const { return inputFolder_; }  // ends with '/'
  // The file to add, in inputFolder.
  static constexpr const char* AddedName = "added.txt";
  static constexpr const char* AddedContent = "added by the fuzz target\n";

  // Puts the tree back as made, with `bytes` as the archive and an empty destination.
  void Reset(const uint8_t* bytes, size_t size);
  // Every path in the tree outside the destination, with its kind, size and content hash.
  std::map<std::string, std::string> Outside() const;
  std::string ReadArchive() const;

 private:
  std::string root_;
  std::string archive_;
  std::string destination_;
  std::string inputFolder_;
};

// Aborts with a message on standard error: an invariant does not hold.
[[noreturn]] void Fail(const char* what);

}  // namespace kolvane::fuzzing
