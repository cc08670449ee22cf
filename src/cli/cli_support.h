// What every command shares: text conversion, paths, the password, error reports.
#pragma once

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "kolvane/types.h"

namespace kolvane {
class CKolvaneCtrl;
}

namespace kolvane::cli {

// Exit statuses.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

std::string FromText(const Text& text);
Text TextOf(const std::string& bytes);

// `path` taken from the current folder unless it begins with '/'.
std::string AbsolutePath(const std::string& path);
// Creates every missing folder of an absolute path. false when one cannot be made.
bool MakeFolders(const std::string& path);

// $TMPDIR, or /tmp.
std::string TemporaryFolder();
// Copies a whole file to `out`. false when it cannot be read or written.
bool CopyFileToStream(const std::string& path, FILE* out);

// Sets the control's Password from -p or --password-file. false (after printing an error)
// when the password cannot be obtained or is empty. With `confirm`, -p asks twice and
// refuses two different answers (a password that encrypts must be typed right).
bool ApplyPassword(const CommandLine& line, CKolvaneCtrl& control, bool confirm);

// Prints "kolvane: <description> (<number>)" on standard error.
void PrintError(const std::string& description, long number);
// `description` followed by the system's words for `systemError` ("Write error: No space left
// on device"); as it is for 0.
std::string WithSystemCause(const std::string& description, int systemError);
// The error's description, with the system's words for its cause where it has one.
std::string DescriptionWithCause(const AutomationError& error);
// That and the error's number.
void PrintAutomationError(const AutomationError& error);
// Prints "kolvane: <name>: <cause>" on standard error, the name made printable.
void PrintEntryError(const std::string& name, const std::string& cause);

// `text` with its control characters shown as ^X (DEL as ^?), so that a name or comment
// from an archive cannot drive the terminal it is printed on.
std::string Printable(const std::string& text);

// "2024-01-31 13:05:09"; with iso "2024-01-31T13:05:09". Empty for a date out of range.
std::string FormatDate(Date date, bool iso);

// "2024-01-31T13:05:09+01:00": the local time with its offset from UTC at that time.
std::string FormatDateWithOffset(Date date);

// The local time (by TZ) of a moment given in seconds since 1970 UTC, as a date; false when
// the time zone cannot break it down or it lies outside the dates' range.
bool UtcSecondsToLocalDate(int64_t seconds, Date* date);

// Whether progress bars are shown for this command line.
bool ProgressWanted(const CommandLine& line);

}  // namespace kolvane::cli
