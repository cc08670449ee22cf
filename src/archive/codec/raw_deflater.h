// Encodes raw deflate data as a stream (no zlib header or trailer, 32 KiB window).
//
// A stream's input is gathered while it stays within WholeBufferLimit bytes and encoded in
// one call at the finish, by the whole-buffer encoder where the build has one (libdeflate:
// faster and smaller than zlib), by zlib otherwise. A longer stream is encoded in blocks of
// BlockSize input bytes, so that the blocks can be encoded on several threads and joined;
// each block but the last ends on a byte boundary with the stream open. libdeflate encodes
// each block on its own; zlib, where the build has no libdeflate (or libdeflate fails on a
// block), primes each block with the 32 KiB before it and ends it with a sync flush. Either
// way the bytes depend only on the input, the level and the build: not on how the input
// was cut into calls, nor on the number of threads.
//
// Memory: the gathered input (at most WholeBufferLimit) and its encoding (at most the
// encoder's bound, a few hundred bytes more than the input), kept for the next stream, and
// the encoder's state (about 1 MiB at the middle levels, per thread); past the limit, at
// most 2 x workers + 1 blocks in flight (2 without workers) of about 2 x BlockSize each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "archive/codec/codec_buffers.h"

namespace kolvane::codec {

class WorkerPool;

// A stream of at most WholeBufferLimit bytes encoded ahead of time (on another thread):
// its input, the level, and the encoding a RawDeflater makes of exactly that input.
struct PreparedStream {
  std::unique_ptr<unsigned char[]> input;
  size_t inputLength = 0;
  int level = 6;
  std::unique_ptr<unsigned char[]> output;
  size_t outputLength = 0;
};

// Encodes `input` as a stream at `level` on the calling thread into `prepared`; false when
// the input passes WholeBufferLimit or on a failure.
bool PrepareStream(std::unique_ptr<unsigned char[]> input, size_t length, int level,
                   PreparedStream* prepared);

inline constexpr uint32_t WholeBufferLimit = 8u << 20;
inline constexpr uint32_t BlockSize = 1u << 20;

class RawDeflater {
 public:
  RawDeflater();
  ~RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  // Starts a new stream at `level` (0-9; -1 means 6), its blocks encoded on `workers` when
  // given (which must outlive the stream). Z_OK or a negative zlib code.
  int Begin(int level, WorkerPool* workers = nullptr);
  // Takes input from io->in and places encoded bytes in io->out; `finish` says that no more
  // input follows. Z_OK while there is more to do, Z_STREAM_END once a finishing call has
  // placed the last byte, or a negative zlib code.
  int Deflate(CodecBuffers* io, bool finish);
  // Offers the encoding of the input this stream is expected to get, made ahead. While the
  // input agrees with it, it is compared instead of gathered; if the stream ends on exactly
  // that input at that level, the prepared encoding is the output. Input that differs, or
  // goes on past it, is encoded as usual. Only before the first input.
  void Expect(std::shared_ptr<const PreparedStream> prepared);
  // Ends the stream, finished or not (waits for its blocks still being encoded).
  void End();
  bool Active() const { return mode_ != Mode::Idle; }

 private:
  enum class Mode { Idle, Gathering, Emitting, Blocks };
  struct WholeState;
  struct Block;
  int EncodeGathered();
  int StartBlocks();
  int TakeIntoBlocks(const unsigned char* bytes, size_t count, bool* consumedAll,
                     size_t* consumed);
  int SubmitCurrent(bool last);
  int EmitBlocks(CodecBuffers* io, bool wait, bool* emptied);

  Mode mode_ = Mode::Idle;
  int level_ = 6;
  WorkerPool* workers_ = nullptr;
  std::unique_ptr<WholeState> whole_;
  std::deque<std::unique_ptr<Block>> blocks_;  // submitted, in stream order
  std::unique_ptr<Block> current_;             // being filled
  bool lastSubmitted_ = false;
  std::shared_ptr<const PreparedStream> expected_;
  size_t expectedMatched_ = 0;  // leading input bytes found equal to the expected ones
  const unsigned char* emitFrom_ = nullptr;  // the output being placed (Emitting)
  size_t emitLength_ = 0;
  size_t gatheredTaken_ = 0;  // of the gathered input, the bytes already in blocks
};

// Encodes one block on the calling thread: `dictionary` primes the window, `last` finishes
// the stream. Z_OK with the encoding in `output` (resized to fit), or a negative zlib code.
int DeflateBlock(int level, const unsigned char* dictionary, uint32_t dictionaryLength,
                 const unsigned char* input, uint32_t length, bool last,
                 std::unique_ptr<unsigned char[]>* output, size_t* outputLength);

}  // namespace kolvane::codec
