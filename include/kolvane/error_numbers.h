// The automation errors the control raises, as a host tells them apart: SCODEs in the
// control facility (0x800A0000 | n), whose low 16 bits are the error's number (32001 for a
// wrong password). The descriptions that go with them belong to the control.
#pragma once

#include <cstdint>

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

// The error's number, as AutomationError::number() and a host's error object give it.
constexpr int32_t ErrorNumber(Scode code) {
  return static_cast<int32_t>(static_cast<uint32_t>(code) & 0xffffu);
}

}  // namespace kolvane
