/*
 * Takes integers apart and puts them together one byte at a time, so the result does not depend on
 * the host's byte order, and copies stream ranges through a buffer on the stack. Everything works
 * at the streams' current positions and moves them on.
 */
#include "archive/write/stream_helpers.h"

namespace kolvane {

namespace {

uint32_t ReadLittleEndian(FILE* stream, int width) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  size_t got = fread(bytes, 1, static_cast<size_t>(width), stream);
  (void)got;  // a short read leaves the missing bytes at 0
  uint32_t value = 0;
  // Starts at the highest byte, so that each shift makes room for the next lower one: bytes 34 12
  // with width 2 give 0x12, then 0x1234.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

bool WriteLittleEndian(FILE* stream, uint32_t value, int width) {
  unsigned char bytes[4];
  // Bits above the width are dropped: 0x12345 in 2 bytes becomes 45 23.
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return fwrite(bytes, 1, static_cast<size_t>(width), stream) == static_cast<size_t>(width);
}

}  // namespace

uint32_t ReadU32LE(FILE* stream) { return ReadLittleEndian(stream, 4); }
uint16_t ReadU16LE(FILE* stream) { return static_cast<uint16_t>(ReadLittleEndian(stream, 2)); }
bool WriteU16LE(FILE* stream, uint32_t value) { return WriteLittleEndian(stream, value, 2); }
bool WriteU32LE(FILE* stream, uint32_t value) { return WriteLittleEndian(stream, value, 4); }

ArchiveResult CopyBytes(FILE* source, FILE* destination, int64_t count) {
  // Large blocks: most calls copy whole entries or the rest of an archive.
  unsigned char buffer[32768];
  while (count > 0) {
    size_t want = count < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(count)
                                                               : sizeof buffer;
    size_t got = fread(buffer, 1, want, source);
    if (got == 0) return IoError;
    if (fwrite(buffer, 1, got, destination) != got) return IoError;
    // Subtracts what was really read, so a short read just leads to another round.
    count -= static_cast<int64_t>(got);
  }
  return Ok;
}

}  // namespace kolvane
