// The engine's results as the status numbers of kolvane/status_numbers.h, mapped here alone.
#pragma once

#include <cstdint>

#include "archive/archive_types.h"
#include "kolvane/status_numbers.h"

namespace kolvane {

constexpr int32_t StatusNumber(ArchiveResult result) { return ResultNumber(result); }
// The engine's result that a status number reports.
constexpr ArchiveResult ResultOfStatus(int32_t status) { return ResultOfNumber(status); }

// Each result is handed on as the number hosts know for it.
static_assert(StatusNumber(Ok) == StatusSuccess);
static_assert(StatusNumber(IoError) == StatusIoError);
static_assert(StatusNumber(BadCodecSettings) == StatusBadCodecSettings);
static_assert(StatusNumber(DamagedData) == StatusDamagedData);
static_assert(StatusNumber(OutOfMemory) == StatusOutOfMemory);
static_assert(StatusNumber(DataCutShort) == StatusDataCutShort);
static_assert(StatusNumber(WrongPassword) == StatusWrongPassword);
static_assert(StatusNumber(NoPassword) == StatusNoPassword);
static_assert(StatusNumber(HeaderReadError) == StatusHeaderReadError);
static_assert(StatusNumber(EndOfList) == StatusEndOfList);
static_assert(StatusNumber(ParameterError) == StatusParameterError);
static_assert(StatusNumber(BadArchive) == StatusBadArchive);
static_assert(StatusNumber(InternalError) == StatusInternalError);
static_assert(StatusNumber(CrcError) == StatusCrcError);
static_assert(StatusNumber(UnsupportedMethod) == StatusUnsupportedMethod);
static_assert(StatusNumber(AuthenticationFailed) == StatusAuthenticationFailed);
static_assert(StatusNumber(EncryptionUnavailable) == StatusEncryptionUnavailable);
static_assert(StatusNumber(WriteFailed) == StatusWriteFailed);

}  // namespace kolvane
