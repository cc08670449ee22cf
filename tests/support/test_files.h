// Generic helpers for tests: a private temporary folder, whole-file reads and writes, and
// running peer tools as processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kolvane::testing {

// A fresh folder with an unpredictable name under the system's temporary folder, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as a string.
  std::string File(const std::string& name) const;
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::filesystem::path path_;
};

// Creates the folders above `path` first.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// Deterministic pseudo-random bytes (for incompressible data) and compressible text.
std::string RandomBytes(size_t count, uint32_t seed);
std::string SampleText(size_t count);

// Lower-case hexadecimal digits of every byte, two a byte: a safe way to hand names and
// data to a peer's script.
std::string HexOf(const std::string& bytes);

// Quotes a word for the POSIX shell.
std::string ShellQuote(const std::string& word);
// Runs a shell command line; its exit status (-1 when it could not be run or was killed).
int RunCommand(const std::string& commandLine);
// true when `tool` is found on PATH.
bool HaveTool(const std::string& tool);
// The same for a peer whose verdict a test checks: when the tool is missing, the calling test
// is marked skipped (it still fails on any other check), so that a verdict not asked is
// never taken for an acceptance.
bool PeerAvailable(const std::string& tool);

}  // namespace kolvane::testing
