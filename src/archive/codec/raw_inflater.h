// Decodes raw deflate data (no zlib header or trailer, 32 KiB window) as a stream.
//
// zlib is the reference decoder. Where the build has a faster one, that one serves by
// default, but only while the data is sound: on damaged data, or data cut short, it reports
// NeedsReference and leaves the answer to zlib. The caller then decodes again with the
// reference from the start, so every byte and every report is exactly zlib's.
#pragma once

#include <memory>

#include "archive/archive_types.h"
#include "archive/codec/codec_buffers.h"

namespace kolvane::codec {

// Returned by the fast decoder where only the reference decoder may answer.
inline constexpr int NeedsReference = -100;

class RawInflater {
 public:
  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Starts a new stream, with the reference decoder when `reference` is true or the build
  // has no other. Ok or InternalError (no memory).
  ArchiveResult Begin(bool reference);
  void End();
  bool UsesReference() const { return usesReference_; }

  // Decodes from io->in into io->out. zlib's results: Z_OK after progress, Z_STREAM_END once
  // the stream has ended, a negative zlib code from the reference decoder, NeedsReference from
  // the fast one.
  int Inflate(CodecBuffers* io);

 private:
  struct ReferenceState;
  struct FastState;
  std::unique_ptr<ReferenceState> reference_;
  std::unique_ptr<FastState> fast_;
  bool usesReference_ = true;
  bool active_ = false;
};

// Makes every stream started from now on use the reference decoder; for tests that compare
// the decoders on the same data.
void UseReferenceDecoderOnly(bool only);

}  // namespace kolvane::codec
