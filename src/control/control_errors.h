// The exact descriptions of the automation errors the control raises; their numbers are
// kolvane/error_numbers.h.
#pragma once

#include "archive/result_text.h"
#include "kolvane/error_numbers.h"
#include "kolvane/types.h"

namespace kolvane {

inline constexpr const char* TextZipNotOpen = "ZIP not open";
inline constexpr const char* TextCouldNotOpenZip = "Couldn't open ZIP";
inline constexpr const char* TextWriteError = ResultText(WriteFailed);
inline constexpr const char* TextReadError = ResultText(HeaderReadError);
inline constexpr const char* TextWrongPassword = ResultText(WrongPassword);
inline constexpr const char* TextNoPassword = ResultText(NoPassword);
inline constexpr const char* TextPasswordUnavailable =
    "No password! The saved password is protected for another user or machine: set Password "
    "again before adding files.";
inline constexpr const char* TextFormatError = ResultText(BadArchive);
inline constexpr const char* TextFileNotFound = "File not found in ZIP.";
inline constexpr const char* TextAuthenticationFailed = ResultText(AuthenticationFailed);
inline constexpr const char* TextEncryptionUnavailable = ResultText(EncryptionUnavailable);
inline constexpr const char* TextPasswordWithNul =
    "Invalid property value: a password cannot hold a NUL character";
inline constexpr const char* TextPathWithNul = "Couldn't open ZIP: the path holds a NUL character";
// The system's error number and its words: "(error 3: The system cannot find the path specified.)".
inline constexpr const char* TextOutputFileFormat = "Couldn't open output file!(error %ld: %s)";

}  // namespace kolvane
