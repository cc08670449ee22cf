/*
 * Supplies a decoder with an entry's compressed bytes, decrypting them on the way when a
 * decryption source sits on top of a file section. Requests run downward: decryption asks the
 * section, the section asks the window, and the file is read only when the window lacks the bytes.
 * Each section counts its own progress and reads at absolute positions, so sharing a window cannot
 * make it lose its place.
 */
#include "archive/read/entry_source.h"

#include <cstring>
#include <new>

#include "archive/read/reader_internal.h"

namespace kolvane {

namespace readerdetail {

namespace {
constexpr size_t WindowSize = 64 * 1024;
constexpr size_t SmallRead = 16 * 1024;  // larger reads go to the file directly
}  // namespace

ArchiveResult ReadSmallAt(FILE* stream, ReadWindow* window, uint64_t position, void* buffer,
                          size_t size) {
  if (window == nullptr || size >= SmallRead) return ReadExactAt(stream, position, buffer, size);
  if (size == 0) return Ok;
  // Subtracting instead of adding keeps large offsets from wrapping. With start 1000 and 500 bytes
  // filled, position 1400 leaves 100, so a read of 100 is served and one of 101 refills.
  if (position < window->start || position - window->start > window->filled ||
      size > window->filled - (position - window->start)) {
    if (window->bytes.size() < WindowSize) {
      try {
        window->bytes.resize(WindowSize);
      } catch (const std::bad_alloc&) {
        return ReadExactAt(stream, position, buffer, size);
      }
    }
    const int64_t got = platform::ReadAt(stream, position, window->bytes.data(), WindowSize);
    window->start = position;
    window->filled = got > 0 ? static_cast<size_t>(got) : 0;
    // Near the end of the file a partly filled window is enough, as long as it covers this read.
    if (window->filled < size) return IoError;
  }
  std::memcpy(buffer, window->bytes.data() + (position - window->start), size);
  return Ok;
}

}  // namespace readerdetail

ArchiveResult FileSection::Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) {
  const uint64_t left = Left();
  const uint32_t take = left < capacity ? static_cast<uint32_t>(left) : capacity;
  *count = 0;
  if (readerdetail::ReadSmallAt(file_, window_, start_ + done_, buffer, take) != Ok)
    return IoError;
  done_ += take;
  *count = take;
  return Ok;
}

ArchiveResult TraditionalDecryption::Read(unsigned char* buffer, uint32_t capacity,
                                          uint32_t* count) {
  const ArchiveResult result = encrypted_->Read(buffer, capacity, count);
  if (result != Ok) return result;
  // The keys change with each byte, so exactly the bytes delivered are decoded, once and in order.
  for (uint32_t i = 0; i < *count; ++i) buffer[i] = keys_.DecodeByte(buffer[i]);
  return Ok;
}

void TraditionalDecryption::Rewind() {
  encrypted_->Rewind();
  keys_ = keysAtStart_;
}

}  // namespace kolvane
