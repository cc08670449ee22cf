// A deflate stream is a series of blocks, each starting with a 3-bit header whose first bit
// says "last block". zlib's inflate, asked to stop at block boundaries (Z_BLOCK), reports
// where each boundary falls to the bit, which is how the last block's header is found: at
// the boundary before it, its flag is cleared and decoding starts again there (the decoder
// has already taken those bits in), so that the decoder reports the bit where that block
// ends too. The empty stored block placed there is the sync flush marker (3 header bits,
// padding to the byte, then lengths 0x0000 and 0xffff).
#include "archive/codec/stream_join.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace kolvane::codec {

namespace {

constexpr uint32_t WindowSize = 32768;
constexpr int StoppedAtBoundary = 128;  // z_stream::data_type: between two blocks
constexpr int UnusedBitsMask = 7;       // bits of the last byte taken still unused

bool LastFlagSet(const unsigned char* stream, uint64_t bit) {
  return (stream[bit >> 3] >> (bit & 7)) & 1;
}

// Decodes from the bit `start` of `stream` on, comparing what comes out with `input` from
// `*decoded` on; `input`'s bytes before that are the window. Stops at a block boundary, its
// bit in `*boundary`: with `toLast` the first one where the block that follows is flagged
// last, else the first one. false on a decoding error, on bytes other than `input`'s, and
// when the stream ends first.
bool DecodeFrom(const unsigned char* input, size_t inputLength, const unsigned char* stream,
                size_t length, uint64_t start, bool toLast, size_t* decoded,
                uint64_t* boundary) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  bool ok = true;
  const size_t window = *decoded < WindowSize ? *decoded : WindowSize;
  if (window > 0)
    ok = inflateSetDictionary(&z, input + *decoded - window, static_cast<uInt>(window)) == Z_OK;
  size_t firstByte = static_cast<size_t>(start >> 3);
  const int skipped = static_cast<int>(start & 7);
  if (ok && skipped > 0) {  // the rest of a byte that the block starts inside
    ok = inflatePrime(&z, 8 - skipped, stream[firstByte] >> skipped) == Z_OK;
    ++firstByte;
  }
  z.next_in = const_cast<Bytef*>(stream + firstByte);
  z.avail_in = static_cast<uInt>(length - firstByte);
  unsigned char out[16384];
  while (ok) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int status = inflate(&z, Z_BLOCK);
    const size_t produced = sizeof out - z.avail_out;
    if ((status != Z_OK && status != Z_STREAM_END) || produced > inputLength - *decoded ||
        memcmp(out, input + *decoded, produced) != 0) {
      ok = false;
      break;
    }
    *decoded += produced;
    // The stream ending means a block flagged last was decoded: one that this search
    // should have stopped in front of.
    if (status == Z_STREAM_END) {
      ok = false;
      break;
    }
    if ((z.data_type & StoppedAtBoundary) == 0) continue;  // the output was full
    *boundary = (uint64_t{firstByte} + z.total_in) * 8 - (z.data_type & UnusedBitsMask);
    if (!toLast) break;
    if (*boundary >= uint64_t{length} * 8) {
      ok = false;  // no block flagged last
      break;
    }
    if (LastFlagSet(stream, *boundary)) break;
  }
  inflateEnd(&z);
  return ok;
}

}  // namespace

bool EndOpenOnByte(const unsigned char* input, size_t inputLength, unsigned char* stream,
                   size_t* length) {
  if (*length == 0) return false;
  size_t decoded = 0;
  uint64_t lastHeader = 0;  // the first block's, unless one before the last is found
  uint64_t end = 0;
  if (!LastFlagSet(stream, 0) &&
      !DecodeFrom(input, inputLength, stream, *length, 0, true, &decoded, &lastHeader))
    return false;
  stream[lastHeader >> 3] &= static_cast<unsigned char>(~(1u << (lastHeader & 7)));
  if (!DecodeFrom(input, inputLength, stream, *length, lastHeader, false, &decoded, &end) ||
      decoded != inputLength || (end + 7) / 8 != *length)
    return false;

  // Padding bits after the end are cleared; the stored block's three zero header bits go in
  // them, spilling into one more (zero) byte when fewer than three are left.
  const int used = static_cast<int>(end & 7);
  size_t at = *length;
  if (used > 0) stream[at - 1] &= static_cast<unsigned char>((1u << used) - 1);
  if (used == 0 || used > 5) stream[at++] = 0;
  const unsigned char marker[4] = {0x00, 0x00, 0xff, 0xff};
  memcpy(stream + at, marker, sizeof marker);
  *length = at + sizeof marker;
  return true;
}

}  // namespace kolvane::codec
