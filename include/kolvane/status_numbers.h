// The status numbers that the control's methods return to hosts: 0 success, a negative
// number the cause of a failure. The numbers are fixed; hosts have always been given them.
#pragma once

#include <cstdint>

namespace kolvane {

inline constexpr int32_t StatusSuccess = 0;
inline constexpr int32_t StatusIoError = -1;            // the archive could not be read or written
inline constexpr int32_t StatusBadCodecSettings = -2;   // a compression level out of range
inline constexpr int32_t StatusDamagedData = -3;        // the compressed data is invalid
inline constexpr int32_t StatusOutOfMemory = -4;        // more memory than a decoder may take
inline constexpr int32_t StatusDataCutShort = -5;       // the compressed data ends mid-stream
inline constexpr int32_t StatusWrongPassword = -10;
inline constexpr int32_t StatusNoPassword = -11;
inline constexpr int32_t StatusHeaderReadError = -12;   // a local header unreadable or unlike its record
inline constexpr int32_t StatusEndOfList = -100;        // no further entry
inline constexpr int32_t StatusParameterError = -102;
inline constexpr int32_t StatusBadArchive = -103;       // not an archive, or cut short
inline constexpr int32_t StatusInternalError = -104;
inline constexpr int32_t StatusCrcError = -105;         // the data's CRC-32 differs
inline constexpr int32_t StatusUnsupportedMethod = -106;  // a method this build does not decode
inline constexpr int32_t StatusAuthenticationFailed = -107;  // AES data changed or forged
inline constexpr int32_t StatusEncryptionUnavailable = -108;  // AES without its primitives
inline constexpr int32_t StatusWriteFailed = -109;      // a file could not be written or put in place

}  // namespace kolvane
