// The words for an engine result, kept once for every host that shows them: the control's
// automation errors and the self-extractor's messages use the same texts.
#pragma once

#include "archive/archive_types.h"

namespace kolvane {

constexpr const char* ResultText(ArchiveResult result) {
  switch (result) {
    case Ok: return "OK";
    case IoError: return "Input or output failed";
    case BadCodecSettings: return "Compression settings refused";
    case DamagedData: return "Compressed data damaged";
    case OutOfMemory: return "Out of memory";
    case DataCutShort: return "Compressed data cut short";
    case WrongPassword: return "Wrong password!";
    case NoPassword: return "No password!";
    case HeaderReadError: return "Read error";
    case EndOfList: return "No more entries";
    case ParameterError: return "Invalid parameter";
    case BadArchive: return "ZIP file format error!";
    case InternalError: return "Internal error";
    case CrcError: return "CRC error";
    case UnsupportedMethod: return "Compression method not supported";
    case AuthenticationFailed:
      return "Authentication failed: the encrypted data is damaged or was changed!";
    case EncryptionUnavailable: return "AES encryption is not in this build!";
    case WriteFailed: return "Write error";
  }
  return "Unknown error";
}

}  // namespace kolvane
