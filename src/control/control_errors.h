// The automation errors the control raises: SCODEs in the control facility (0x800A0000 | n)
// and their exact descriptions.
#pragma once

#include "archive/result_text.h"
#include "kolvane/types.h"

namespace kolvane {

inline constexpr Scode ErrorZipNotOpen = static_cast<Scode>(0x800A7D00);       // 32000
inline constexpr Scode ErrorCouldNotOpenZip = static_cast<Scode>(0x800A0035);  // 53
inline constexpr Scode ErrorDeviceIo = static_cast<Scode>(0x800A0039);         // 57
inline constexpr Scode ErrorWrongPassword = static_cast<Scode>(0x800A7D01);    // 32001
inline constexpr Scode ErrorNoPassword = static_cast<Scode>(0x800A7D02);       // 32002
inline constexpr Scode ErrorFormat = static_cast<Scode>(0x800A7D03);           // 32003
inline constexpr Scode ErrorFileNotFound = static_cast<Scode>(0x800A7D04);     // 32004
inline constexpr Scode ErrorOutputFile = static_cast<Scode>(0x800A7D05);       // 32005
inline constexpr Scode ErrorInvalidPropertyValue = static_cast<Scode>(0x800A017C);  // 380
inline constexpr Scode ErrorAuthentication = static_cast<Scode>(0x800A7D06);   // 32006
inline constexpr Scode ErrorEncryptionUnavailable = static_cast<Scode>(0x800A7D07);  // 32007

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
