// The Unix mode that entries made on Unix carry in the high half of their external
// attributes ("version made by" host 3, or 19 for macOS), and its file type bits.
#pragma once

#include <cstdint>

#include "archive/archive_types.h"

namespace kolvane {

inline constexpr uint32_t HostUnix = 3;
inline constexpr uint32_t HostMacOs = 19;
// "Version made by" for entries written with a Unix mode: host 3 (Unix), version 2.0.
inline constexpr uint32_t VersionMadeByUnix = (HostUnix << 8) | 20;

inline constexpr uint32_t UnixTypeMask = 0170000;
inline constexpr uint32_t UnixTypeLink = 0120000;
inline constexpr uint32_t UnixTypeFolder = 0040000;
inline constexpr uint32_t UnixPermissionBits = 0777;  // set-user-ID and the like never count

// The Unix mode of an entry made on Unix (or macOS) that carries one; 0 otherwise.
inline uint32_t EntryUnixMode(const EntryInfo& info) {
  const uint32_t host = info.versionMadeBy >> 8;
  const bool unixHost = host == HostUnix || host == HostMacOs;
  return unixHost ? info.externalAttributes >> 16 : 0;
}

inline bool IsLinkMode(uint32_t mode) { return (mode & UnixTypeMask) == UnixTypeLink; }

}  // namespace kolvane
