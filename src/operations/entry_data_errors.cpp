// Finding and opening an entry's data, and judging how its reading ended, as TestFile,
// ExtractToMemory and ExtractFile all do.
#include "archive/read/archive_reader.h"
#include "control/control_errors.h"
#include "operations/extract_operations.h"
#include "platform/platform.h"

namespace kolvane {

bool ExtractOperations::BeginEntryRead(CKolvaneCtrl& control, const std::string& name,
                                       FoundEntry* entry) {
  std::string password = control.m_password;  // a handler may change the property meanwhile
  platform::WipeOnExit wipePassword(password);
  RequireReader(control);
  *entry = FindEntry(control, name);
  if (IsFolderEntry(*entry)) return false;
  OpenEntryData(control, password);  // a failed open shows up as the reading's result
  return true;
}

ArchiveResult ExtractOperations::OpenEntryData(CKolvaneCtrl& control,
                                               const std::string& password) {
  const ArchiveResult result = OpenCurrentEntry(control.m_reader, password.c_str());
  switch (result) {
    case WrongPassword:
      control.ThrowError(ErrorWrongPassword, TextWrongPassword);
    case NoPassword:
      control.ThrowError(ErrorNoPassword, TextNoPassword);
    case HeaderReadError:
      control.ThrowError(ErrorDeviceIo, TextReadError);
    case LocalHeaderError:
      control.ThrowError(ErrorFormat, TextFormatError);
    case AuthenticationFailed:
      control.ThrowError(ErrorAuthentication, TextAuthenticationFailed);
    case EncryptionUnavailable:
      control.ThrowError(ErrorEncryptionUnavailable, TextEncryptionUnavailable);
    default:
      return result;
  }
}

int32_t ExtractOperations::FinishEntryData(CKolvaneCtrl& control, int32_t lastRead,
                                           bool stopped, uint64_t delivered,
                                           const EntryInfo& info) {
  // The handlers may have closed or replaced the archive meanwhile: always the live reader.
  const ArchiveResult closed = CloseCurrentEntry(control.m_reader);
  // The reader reports data that ends before the entry's size as BadArchive.
  if (lastRead == BadArchive) return CrcError;
  if (lastRead < 0) return lastRead;
  // Data changed in the file while it was read: what was delivered cannot be vouched for.
  if (closed == AuthenticationFailed) return AuthenticationFailed;
  if (stopped) return 0;
  if (delivered != info.uncompressedSize || closed == CrcError) return CrcError;
  return 0;
}

}  // namespace kolvane
