// The texts the self-extractor shows. The first group are the program's established
// messages, those for an engine result from the shared table; the second report failures
// inside an entry's data.
#pragma once

#include "archive/result_text.h"

namespace kolvane::sfx {

inline constexpr const char* CorruptedProgramMessage = "Corrupted file! Exiting...\n";
inline constexpr const char* WrongPasswordMessage = ResultText(WrongPassword);
inline constexpr const char* NoPasswordMessage = ResultText(NoPassword);
inline constexpr const char* ReadErrorMessage = ResultText(HeaderReadError);
inline constexpr const char* FormatErrorMessage = ResultText(BadArchive);
inline constexpr const char* OutputFileMessage = "Couldn't open output file %s!";
inline constexpr const char* SummaryMessage = "%d files extracted!";

inline constexpr const char* DestinationQuestion = "Choose destination folder";
inline constexpr const char* PasswordQuestion = "Enter password for file %s";

inline constexpr const char* EntryReadErrorMessage = "Read error in file %s!";
inline constexpr const char* CrcErrorMessage = "CRC error in file %s!";
inline constexpr const char* WriteErrorMessage = "Couldn't write output file %s!";
inline constexpr const char* DestinationMissingMessage = "Couldn't open destination folder %s!";
inline constexpr const char* AesUnavailableMessage =
    "File %s is encrypted with AES, which this program cannot decrypt!";
// The name is followed by the cause: "a.txt: compression method 12 (bzip2) is not in this
// build".
inline constexpr const char* UnsupportedMethodMessage = "Couldn't extract %s!";
inline constexpr const char* AuthenticationMessage =
    "Authentication failed in file %s: the encrypted data is damaged or was changed!";
inline constexpr const char* PasswordFileMessage = "Couldn't read password file %s!";
inline constexpr const char* LongPasswordFileMessage =
    "Password file %s has no line end within its first 64 KiB!";
inline constexpr const char* ThroughLinkMessage =
    "Couldn't open output file %s: a folder on its path is a symbolic link!";
inline constexpr const char* KeptMessage = "Kept %s: a different file is there (-o replaces it)";
inline constexpr const char* KeptSummaryMessage = "%d files kept as they were!";
inline constexpr const char* ReplaceQuestion =
    "Replace %s? [y]es, [n]o, [A]ll, [N]one, [r]ename";
inline constexpr const char* NewNameQuestion = "New name";
inline constexpr const char* EscapingLinkMessage =
    "Couldn't create link %s: its target is absolute or leads outside the destination!";

}  // namespace kolvane::sfx
