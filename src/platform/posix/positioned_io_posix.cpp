// Positioned reads, counted writes and kernel range copies on POSIX.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"

namespace kolvane::platform {

namespace {

constexpr size_t CopyBufferSize = 1 << 20;

// Copies by explicit offsets and leaves both descriptors' positions alone. After a failure the
// bytes already written stay in `out`.
bool BufferedCopy(int in, off_t inOffset, int out, off_t outOffset, uint64_t length) {
  // Allocation failure is a failed copy, never an exception: the engine does not throw.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[CopyBufferSize]);
  if (!buffer) return false;
  while (length > 0) {
    size_t want = length < CopyBufferSize ? static_cast<size_t>(length) : CopyBufferSize;
    ssize_t got = pread(in, buffer.get(), want, inOffset);
    if (got < 0 && errno == EINTR) continue;
    // 0 means the source ended before `length` bytes were read, which counts as a failed copy.
    if (got <= 0) return false;
    // pwrite may take fewer bytes than offered, so the rest of the block is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = pwrite(out, buffer.get() + done, static_cast<size_t>(got - done), outOffset);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
      outOffset += put;
    }
    inOffset += got;
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

// Counts what has reached the file; bytes still in the stream's write buffer are not included.
bool StreamSize(FILE* stream, uint64_t* size) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Returns fewer bytes than asked only at the end of the file: 10 asked with 4 left gives 4. An
// error gives -1 even if earlier rounds read something. pread leaves the stream's position as it
// was.
int64_t ReadAt(FILE* stream, uint64_t offset, void* buffer, size_t length) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fileno(stream), bytes + done, length - done,
                        static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool SeekStream(FILE* stream, uint64_t position) {
  // off_t is signed, so a larger position would turn negative in the cast below.
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    errno = EOVERFLOW;
    return false;
  }
  return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool WriteStream(FILE* stream, const void* bytes, size_t length) {
  if (FaultFires(FaultPoint::Write)) {
    errno = EIO;
    return false;
  }
  // Success means the stream took the bytes; they may still be buffered, and a disk error can
  // surface at a later flush.
  return fwrite(bytes, 1, length, stream) == length;
}

bool CopyRange(FILE* source, uint64_t sourceOffset, FILE* destination, uint64_t length) {
  if (FaultFires(FaultPoint::Write)) {
    errno = EIO;
    return false;
  }
  // The destination's buffered bytes go first; then both sides are addressed by offset.
  if (fflush(destination) != 0) return false;
  off_t outOffset = ftello(destination);
  if (outOffset < 0) return false;
  int in = fileno(source);
  int out = fileno(destination);
  off_t inOffset = static_cast<off_t>(sourceOffset);
  // Worked out before the loop, because outOffset moves as the copy goes on.
  off_t end = outOffset + static_cast<off_t>(length);
  uint64_t left = length;
  bool kernelCopy = true;
  while (left > 0 && kernelCopy) {
    // The kernel advances both offsets by what it copied, so the buffered copy can take over
    // midway: with 30 of 50 bytes done, it copies the last 20 from the right places.
    ssize_t copied = copy_file_range(in, &inOffset, out, &outOffset, left, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EBADF)) {
      kernelCopy = false;  // not offered between these files: copy through a buffer
      break;
    }
    if (copied <= 0) return false;  // a failure, or the source ended early
    left -= static_cast<uint64_t>(copied);
  }
  if (left > 0 && !BufferedCopy(in, inOffset, out, outOffset, left)) return false;
  // The copy went around the stream, so its position is moved past the new bytes: starting at 100
  // with length 50, the next write lands at 150.
  return fseeko(destination, end, SEEK_SET) == 0;
}

}  // namespace kolvane::platform
