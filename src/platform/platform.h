// What the core needs of the operating system. Nothing outside src/platform/ includes an OS
// header; every file, folder, time, random and code-page service goes through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kolvane::platform {

// ---- Streams -------------------------------------------------------------------------------

// Opens an existing file for reading and updating ("r+b") with the readers' sharing rule:
// others may read it, but no writer of ours may open it while the stream is held (an advisory
// shared lock on POSIX). nullptr when the file is missing, read-only or held by a writer.
FILE* OpenSharedRead(const std::string& path);

// Creates or truncates a file for writing ("wb"). Fails (nullptr) without touching the file
// when one of our readers holds it. The lock taken lives as long as the stream.
FILE* OpenExclusiveWrite(const std::string& path);

// Opens a file for plain reading ("rb"), no lock. nullptr on failure.
FILE* OpenRead(const std::string& path);

// ---- Temporary files and atomic replacement ----------------------------------------------

// A private (mode 0600) file with an unpredictable name in `folder`, opened "w+b".
struct TempFile {
  FILE* stream = nullptr;
  std::string path;
  // Set for a program being written: ReplaceWithTemp then gives the file the mode of a new
  // program (0755 less the umask) instead of the target's permissions.
  bool asProgram = false;
};
// Creates the file in the folder that holds `siblingPath` (the archive's own folder), so that
// it can later be renamed over it. stream is nullptr on failure.
TempFile CreateTempSibling(const std::string& siblingPath);

// Flushes `temp` to disk, gives it the permissions of `target` (when target exists; see
// TempFile::asProgram), closes it
// and renames it over `target` in one step. On failure the temporary file is removed, the
// target is untouched and false is returned. temp.stream is closed in every case.
bool ReplaceWithTemp(TempFile& temp, const std::string& target);

// Closes (if open) and removes a temporary file; safe to call twice.
void DiscardTemp(TempFile& temp);

bool RemoveFile(const std::string& path);

// ---- Misc ---------------------------------------------------------------------------------

// Fills `buffer` from the operating system's cryptographic random source. false on failure.
bool FillRandom(void* buffer, size_t length);

// The last OS error number (errno), for messages that report it.
int LastErrorNumber();

}  // namespace kolvane::platform

namespace kolvane::platform {

// ---- The system code page ------------------------------------------------------------------
// On Linux the code page is UTF-8. Bytes that are not valid UTF-8 map to the lone surrogates
// U+DC80..U+DCFF and back, so every stored name survives a round trip exactly.
std::u16string AnsiToText(std::string_view bytes);
// Ends at the text's first NUL character.
std::string TextToAnsi(std::u16string_view text);

}  // namespace kolvane::platform
