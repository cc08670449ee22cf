// Between the extraction folder's shared part (extraction_folder.cpp: the output buffer, the
// temporary names, the checks of a path's last component) and each system's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/extraction_folder.h"

namespace kolvane::platform {

// ---- Shared (extraction_folder.cpp) ----

// How many temporary names a new file or link tries before it gives up.
constexpr int TempAttempts = 100;

// The UTC time that `time` stands for: itself when exact, otherwise its local time under the
// time zone's rules (whole seconds). false when that local time cannot be converted.
bool UtcOf(const PlacedTime& time, int64_t* seconds, uint32_t* nanoseconds);

// ---- Each system's (posix/, windows/) ----

// Error numbers are the system's own: errno values on POSIX, Windows error codes on Windows.
//
// Writes up to `size` bytes at the file's position: the count written, or -1 with the error
// number in *error.
long WriteSome(int fd, const char* data, size_t size, int* error);
// The numbers for a name that is no name (an empty last component) and for a disk that
// takes no more bytes.
int InvalidNameError();
int DiskFullError();
// The number for a folder where a file or link is to go, and whether a number tells of
// something other than a folder where a folder must be.
int FolderInTheWayError();
bool IsFileInTheWayError(int error);
// The process's id, part of every temporary name.
unsigned long CurrentProcessId();
// The error number for a last component (not empty) that cannot name a file or link in its
// folder, or 0 when it can.
int LeafNameError(std::string_view leaf);

}  // namespace kolvane::platform
