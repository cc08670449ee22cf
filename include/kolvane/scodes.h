// The standard status codes of the automation layer, with their usual values.
#pragma once

#include "kolvane/types.h"

namespace kolvane {

inline constexpr Scode SOk = 0;
// A success code too: 1 passes Succeeded, so a test against SOk is stricter than a call to
// Succeeded.
inline constexpr Scode SFalse = 1;
// Literals from 0x80000000 up do not fit a signed 32-bit integer, so the cast is needed to bring
// them into Scode. 0x80004001 becomes -2147467263, negative because its top bit is set.
inline constexpr Scode ENotImplemented = static_cast<Scode>(0x80004001);
inline constexpr Scode ENoInterface = static_cast<Scode>(0x80004002);
inline constexpr Scode EPointer = static_cast<Scode>(0x80004003);
inline constexpr Scode EFail = static_cast<Scode>(0x80004005);
inline constexpr Scode EUnexpected = static_cast<Scode>(0x8000FFFF);
// Codes that begin with 0x8007 carry a Windows error number in their low 16 bits: 0x000E is 14,
// 0x0057 is 87 and 0x007E is 126.
inline constexpr Scode EOutOfMemory = static_cast<Scode>(0x8007000E);
inline constexpr Scode EInvalidArgument = static_cast<Scode>(0x80070057);
inline constexpr Scode EModuleNotFound = static_cast<Scode>(0x8007007E);  // the module file

// Dispatch.
inline constexpr Scode DispUnknownInterface = static_cast<Scode>(0x80020001);
inline constexpr Scode DispMemberNotFound = static_cast<Scode>(0x80020003);
inline constexpr Scode DispTypeMismatch = static_cast<Scode>(0x80020005);
inline constexpr Scode DispUnknownName = static_cast<Scode>(0x80020006);
inline constexpr Scode DispNoNamedArgs = static_cast<Scode>(0x80020007);
inline constexpr Scode DispException = static_cast<Scode>(0x80020009);
inline constexpr Scode DispOverflow = static_cast<Scode>(0x8002000A);
inline constexpr Scode DispBadParamCount = static_cast<Scode>(0x8002000E);
inline constexpr Scode DispParamNotFound = static_cast<Scode>(0x80020004);
inline constexpr Scode DispParamNotOptional = static_cast<Scode>(0x8002000F);

// Connection points, class objects and registration.
inline constexpr Scode ConnectNoConnection = static_cast<Scode>(0x80040200);
inline constexpr Scode ClassNoAggregation = static_cast<Scode>(0x80040110);
inline constexpr Scode ClassNotAvailable = static_cast<Scode>(0x80040111);
inline constexpr Scode ClassNotRegistered = static_cast<Scode>(0x80040154);  // REGDB_E_CLASSNOTREG
inline constexpr Scode ErrorInModule = static_cast<Scode>(0x800401F9);       // CO_E_ERRORINDLL
// The same value as ConnectNoConnection, so the number alone cannot tell the two apart: the call
// that returned it decides, and one switch cannot have a case for both.
inline constexpr Scode SelfRegTypeLibError = static_cast<Scode>(0x80040200);  // SELFREG_E_TYPELIB
inline constexpr Scode SelfRegClassError = static_cast<Scode>(0x80040201);    // SELFREG_E_CLASS

// The sign alone decides, so codes not listed here are classified as well.
inline constexpr bool Succeeded(Scode code) { return code >= 0; }
inline constexpr bool Failed(Scode code) { return code < 0; }

}  // namespace kolvane
