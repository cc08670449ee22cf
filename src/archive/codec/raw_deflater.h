// Encodes raw deflate data as a stream (no zlib header or trailer, 32 KiB window).
//
// A stream's input is gathered while it stays within WholeBufferLimit bytes and encoded in
// one call at the finish, by the whole-buffer encoder where the build has one (libdeflate:
// faster and smaller than zlib), by zlib otherwise; so its bytes do not depend on how the
// input was cut into calls. A stream that grows past the limit goes on through zlib, the
// gathered bytes first. Memory for that: the gathered input (at most WholeBufferLimit) and
// its encoded form (at most the encoder's bound for that size, a few hundred bytes more
// than the input), both kept for the next stream, plus the encoder's own state (about
// 1 MiB at the middle levels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/codec/codec_buffers.h"

namespace kolvane::codec {

inline constexpr uint32_t WholeBufferLimit = 8u << 20;

class RawDeflater {
 public:
  RawDeflater();
  ~RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  // Starts a new stream at `level` (0-9; -1 means 6). Z_OK or a negative zlib code.
  int Begin(int level);
  // Takes input from io->in and places encoded bytes in io->out; `finish` says that no more
  // input follows. Z_OK while there is more to do, Z_STREAM_END once a finishing call has
  // placed the last byte, or a negative zlib code.
  int Deflate(CodecBuffers* io, bool finish);
  // Ends the stream, finished or not.
  void End();
  bool Active() const { return mode_ != Mode::Idle; }

 private:
  enum class Mode { Idle, Gathering, Emitting, Streaming };
  int StartStreaming();
  int EncodeGathered();

  Mode mode_ = Mode::Idle;
  int level_ = 6;
  struct ZlibState;
  std::unique_ptr<ZlibState> zlib_;
  struct WholeState;
  std::unique_ptr<WholeState> whole_;
};

}  // namespace kolvane::codec
