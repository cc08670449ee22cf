// Positioned reads, counted writes and range copies on Windows. A positioned ReadFile moves
// the handle's file pointer, which the C stream relies on, so every positioned read puts the
// pointer back where it was.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <memory>
#include <new>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/windows/crt_error_windows.h"

namespace kolvane::platform {

namespace {

constexpr size_t CopyBufferSize = 1 << 20;

HANDLE HandleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

}  // namespace

bool StreamSize(FILE* stream, uint64_t* size) {
  LARGE_INTEGER length;
  if (GetFileSizeEx(HandleOf(stream), &length) == 0 || length.QuadPart < 0) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

int64_t ReadAt(FILE* stream, uint64_t offset, void* buffer, size_t length) {
  HANDLE file = HandleOf(stream);
  LARGE_INTEGER zero{}, saved{};
  if (SetFilePointerEx(file, zero, &saved, FILE_CURRENT) == 0) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  bool failed = false;
  while (done < length) {
    const uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const size_t want = length - done;
    const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
    DWORD got = 0;
    if (ReadFile(file, bytes + done, chunk, &got, &where) == 0) {
      if (GetLastError() != ERROR_HANDLE_EOF) failed = true;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  // Putting the pointer back must not replace the failed read's error.
  const DWORD error = GetLastError();
  SetFilePointerEx(file, saved, nullptr, FILE_BEGIN);
  if (failed) SetLastError(error);
  return failed ? -1 : static_cast<int64_t>(done);
}

bool SeekStream(FILE* stream, uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  ClearCrtError();
  return _fseeki64(stream, static_cast<long long>(position), SEEK_SET) == 0 ||
         FailWithCrtError(ERROR_SEEK);
}

bool WriteStream(FILE* stream, const void* bytes, size_t length) {
  if (FaultFires(FaultPoint::Write)) {
    errno = EIO;
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  ClearCrtError();
  return fwrite(bytes, 1, length, stream) == length || FailWithCrtError(ERROR_WRITE_FAULT);
}

bool CopyRange(FILE* source, uint64_t sourceOffset, FILE* destination, uint64_t length) {
  if (FaultFires(FaultPoint::Write)) {
    errno = EIO;
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  // Allocation failure is a failed copy, never an exception: the engine does not throw.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[CopyBufferSize]);
  if (!buffer) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  while (length > 0) {
    const size_t want = length < CopyBufferSize ? static_cast<size_t>(length) : CopyBufferSize;
    const int64_t got = ReadAt(source, sourceOffset, buffer.get(), want);
    if (got < 0) return false;  // ReadAt left the read's error
    if (got == 0) {             // the source ended early
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    ClearCrtError();
    if (fwrite(buffer.get(), 1, static_cast<size_t>(got), destination) != static_cast<size_t>(got))
      return FailWithCrtError(ERROR_WRITE_FAULT);
    sourceOffset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace kolvane::platform
