// What the core needs of the operating system. Nothing outside src/platform/ includes an OS
// header; every file, folder, time, random and code-page service goes through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kolvane::platform {

// ---- Streams -------------------------------------------------------------------------------

// Opens an existing file for reading ("rb") with the readers' sharing rule: others may read
// it, but no writer of ours may change it in place while the stream is held (an advisory
// shared lock on POSIX, taken when it can be had: a lock held by another program never stops
// a read). Needs read access only. nullptr when the file is missing or unreadable (on Windows
// also while one of our changes in place holds it).
FILE* OpenSharedRead(const std::string& path);

// Creates or truncates a file for writing ("wb"). Fails (nullptr) without touching the file
// when one of our readers holds it. The lock taken lives as long as the stream.
FILE* OpenExclusiveWrite(const std::string& path);

// Whether a new file at `path` is written through as it is instead of replacing the file: a
// pipe, a terminal, a device, or one of this process's standard streams named by a path
// (/dev/stdout); a regular file or a missing one is replaced.
bool WritesThrough(const std::string& path);

// Opens a file for plain reading ("rb"), no lock. nullptr on failure.
FILE* OpenRead(const std::string& path);

// Flushes the stream and cuts its file to `length` bytes (or extends it with zeros). false on
// failure. (A truncation point of the fault seam.)
bool TruncateStream(FILE* stream, uint64_t length);

// ---- Temporary files and atomic replacement ----------------------------------------------

// A private (mode 0600) file with an unpredictable name in `folder`, opened "w+b".
struct TempFile {
  FILE* stream = nullptr;
  std::string path;
  // Set for a program being written: ReplaceWithTemp then gives the file the mode of a new
  // program (0755 less the umask) instead of the target's permissions.
  bool asProgram = false;
  // Set for an ordinary file: when the target does not exist yet, ReplaceWithTemp gives the
  // file the mode a newly created file gets (0666 less the umask) instead of leaving it private.
  bool asDocument = false;
};
// Creates the file in the folder that holds `siblingPath` (the archive's own folder), so that
// it can later be renamed over it. stream is nullptr on failure.
TempFile CreateTempSibling(const std::string& siblingPath);

// Flushes `temp` to disk, gives it the owner and group (where the process may), extended
// attributes and permissions of `target` (when target exists; see TempFile::asProgram),
// closes it
// and renames it over `target` in one step. On failure the temporary file is removed, the
// target is untouched and false is returned. temp.stream is closed in every case.
bool ReplaceWithTemp(TempFile& temp, const std::string& target);

// Closes (if open) and removes a temporary file; safe to call twice.
void DiscardTemp(TempFile& temp);

bool RemoveFile(const std::string& path);

// ---- Scratch files ---------------------------------------------------------------------------

// A file for data a command holds while it runs (the copy of standard input an archive is
// read from, an archive on its way to standard output), where no other user can reach it or
// prepare anything beside it. `path` opens it while it lives.
struct ScratchFile {
  FILE* stream = nullptr;  // open "w+b"
  std::string path;
  std::string folder;  // the private folder made for it; empty when it has none
  bool nameless = false;
};
// Creates one under `temporaryFolder`. With `mayBeNameless`, where the file system allows,
// the file has no name at all (Linux's O_TMPFILE; `path` is then the process's own way to
// it) and vanishes with the process, however it ends. Otherwise, or where that cannot be
// had, it is made in a new folder of this user's alone (mode 0700, an unpredictable name)
// that nothing else is put in. stream is nullptr on failure.
ScratchFile CreateScratchFile(const std::string& temporaryFolder, bool mayBeNameless);
// Closes (if open) and removes the file and its folder; safe to call twice.
void DiscardScratch(ScratchFile& scratch);
// Removes every scratch file and folder this process still has, using only calls that a
// signal handler may make: for a handler that then ends the process.
void RemoveScratchFilesNow();

// ---- Large buffers -------------------------------------------------------------------------

// A buffer filled once and kept (an archive's directory). Where the system has large pages
// it is backed by them, so that filling it takes a few page faults instead of one per page;
// freed by LargeBlockFree. Null when the memory cannot be had.
struct LargeBlockFree {
  void operator()(unsigned char* block) const;
};
using LargeBlock = std::unique_ptr<unsigned char[], LargeBlockFree>;
LargeBlock AllocateLargeBlock(size_t length);

// ---- Positioned reads, counted writes and range copies (for rewrites) ---------------------

// The size of the file behind `stream`; false when it cannot be had.
bool StreamSize(FILE* stream, uint64_t* size);
// Reads up to `length` bytes at `offset` without using or moving the stream's position.
// The number of bytes read (short only at the end of the file), or -1 on a read error.
int64_t ReadAt(FILE* stream, uint64_t offset, void* buffer, size_t length);
// Moves the stream's position to the absolute `position` (64-bit on every build). false on
// failure.
bool SeekStream(FILE* stream, uint64_t position);
// Writes all `length` bytes at the stream's position. false on failure. (A write point of
// the fault seam.)
bool WriteStream(FILE* stream, const void* bytes, size_t length);
// Copies `length` bytes of `source`, starting at `sourceOffset`, to the current position of
// `destination`, whose position then stands after them. The source's stream position is not
// used. Uses the kernel's file copy where it can, large buffered copies otherwise. false on
// a read or write failure or when the source ends early. (A write point of the fault seam.)
bool CopyRange(FILE* source, uint64_t sourceOffset, FILE* destination, uint64_t length);

// ---- Misc ---------------------------------------------------------------------------------

// Fills `buffer` from the operating system's cryptographic random source. false on failure.
bool FillRandom(void* buffer, size_t length);

// The last OS error number (errno), for messages that report it.
int LastErrorNumber();
// Whether the last call failed because the file, or a folder on its path, does not exist.
bool LastErrorWasNotFound();
// Whether the last call failed because the user may not open the file so.
bool LastErrorWasDenied();
// The system's words for an error number of LastErrorNumber's kind, without a line end.
std::string ErrorText(int number);

// ---- Secrets -------------------------------------------------------------------------------

// Overwrites the bytes in a way the compiler may not leave out, for passwords when done.
void WipeSecret(void* bytes, size_t length);
// The same for a string's whole buffer, which is then emptied.
void WipeSecret(std::string& text);
// Seals `secret` so that only the same user on the same machine can open it: false where the
// system keeps no such key for the user (POSIX) or sealing failed.
bool ProtectForUser(std::string_view secret, std::string* sealed);
// Opens what ProtectForUser sealed: false when this user cannot (another user or machine, or
// damaged bytes).
bool UnprotectForUser(std::string_view sealed, std::string* secret);
// Wipes a string when the scope it guards ends, however it ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  ~WipeOnExit() { WipeSecret(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& text_;
};
// The most a password file's first line may hold: a password is short, and a file without
// a line end (a device, a file given by mistake) must not be read whole.
inline constexpr size_t kSecretFileLimit = 64 * 1024;
enum class SecretFileResult { Ok, Unreadable, TooLong };
// Reads the first line of the file at `path` without its line end ("\n" or "\r\n"). TooLong
// (and `line` empty) when no line end comes within kSecretFileLimit bytes of a longer file.
SecretFileResult ReadSecretFileLine(const std::string& path, std::string* line);
// Keeps the process from writing core dumps and from being read by debuggers of other users
// for the rest of its life. false when the system refuses.
bool MarkProcessUndumpable();

}  // namespace kolvane::platform

namespace kolvane::platform {

// ---- The program's text -------------------------------------------------------------------
// Inside the program, text (paths, names, comments) is UTF-8 on every system; the Windows side
// calls the wide API with its UTF-16 form. Bytes that are not valid UTF-8 map to the lone
// surrogates U+DC80..U+DCFF and back, so every stored name survives a round trip exactly.
std::u16string AnsiToText(std::string_view bytes);
// Ends at the text's first NUL character.
std::string TextToAnsi(std::u16string_view text);

// ---- Text as archives store it -------------------------------------------------------------
// Names and comments without the UTF-8 flag are in the code page of the system that wrote
// them. On POSIX that is taken to be UTF-8, so such bytes are the program's text as they are;
// on Windows they are in the ANSI code page, which old readers expect.
//
// True when unflagged text is the program's text unchanged (POSIX).
bool StoresTextAsIs();
// Unflagged stored text in the program's form (Windows: decoded from the ANSI code page).
std::string UnflaggedToText(std::string_view stored);
// The program's text in unflagged form: on Windows its ANSI code page bytes, false (and
// *stored untouched) when the code page cannot hold every character; on POSIX unchanged.
bool TextToUnflagged(std::string_view text, std::string* stored);

}  // namespace kolvane::platform
