// One encoder per compression method behind one interface: the entry writer hands an encoder
// the entry's data and takes the compressed bytes, whatever the method.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/archive_types.h"
#include "archive/codec/codec_buffers.h"

namespace kolvane::codec {

class WorkerPool;
struct PreparedStream;

// What a stream is encoded with.
struct EncoderSetup {
  int level = 6;                  // 0-9 (-1: the method's default)
  WorkerPool* workers = nullptr;  // threads for independent blocks; may be null
};

class EntryEncoder {
 public:
  virtual ~EntryEncoder() = default;
  // Starts a new stream; an encoder serves one stream after another, keeping what it can
  // reuse. Ok, or the failure (BadCodecSettings for a level out of range, OutOfMemory).
  virtual ArchiveResult Begin(const EncoderSetup& setup) = 0;
  // Takes input from io->in and places encoded bytes in io->out; `finish` says that no more
  // input follows. Ok while there is more to do, with *ended set once a finishing call has
  // placed the last byte; or the failure.
  virtual ArchiveResult Encode(CodecBuffers* io, bool finish, bool* ended) = 0;
  // Ends the stream, finished or not.
  virtual void End() = 0;
  virtual bool Active() const = 0;
  // Offers an encoding of the expected input made ahead (deflate only; others ignore it).
  virtual void Expect(std::shared_ptr<const PreparedStream> /*prepared*/) {}
};

}  // namespace kolvane::codec
