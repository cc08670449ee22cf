/*
 * Puts the raw deflate inflater and deflater behind the entry reader's and writer's interfaces,
 * turning their zlib status codes into DecodeStatus and ArchiveResult values. The factory hands
 * out a decoder that is already begun, while an encoder comes out idle and needs Begin before
 * Encode, with End closing the stream.
 */
#include "archive/codec/deflate_codec.h"

#include <zlib.h>

#include <new>

#include "archive/codec/raw_deflater.h"
#include "archive/codec/raw_inflater.h"

namespace kolvane::codec {

namespace {

// The engine's result for a failure that the deflate stream reports in zlib's terms.
ArchiveResult FailureOf(int status) {
  switch (status) {
    case Z_STREAM_ERROR: return BadCodecSettings;
    case Z_DATA_ERROR: return DamagedData;
    case Z_MEM_ERROR: return OutOfMemory;
    case Z_BUF_ERROR: return DataCutShort;
    default: return InternalError;
  }
}

class DeflateDecoder final : public EntryDecoder {
 public:
  ArchiveResult Begin(bool reference) { return inflater_.Begin(reference); }

  DecodeStatus Decode(CodecBuffers* io, bool /*inputEnds*/) override {
    switch (inflater_.Inflate(io)) {
      case Z_OK: return DecodeStatus::Progress;
      case Z_STREAM_END: return DecodeStatus::StreamEnd;
      case NeedsReference: return DecodeStatus::NeedsReference;
      // No progress was possible: the reader calls only with input, or at the input's end.
      case Z_BUF_ERROR: return DecodeStatus::Truncated;
      case Z_MEM_ERROR: return DecodeStatus::OutOfMemory;
      default: return DecodeStatus::DataError;
    }
  }

 private:
  RawInflater inflater_;
};

class DeflateEncoder final : public EntryEncoder {
 public:
  ArchiveResult Begin(const EncoderSetup& setup) override {
    const int status = deflater_.Begin(setup.level, setup.workers);
    return status == Z_OK ? Ok : FailureOf(status);
  }
  ArchiveResult Encode(CodecBuffers* io, bool finish, bool* ended) override {
    const int status = deflater_.Deflate(io, finish);
    // *ended is set here but never cleared, so the caller starts it as false.
    if (status == Z_STREAM_END) *ended = true;
    return status == Z_OK || status == Z_STREAM_END ? Ok : FailureOf(status);
  }
  void End() override { deflater_.End(); }
  bool Active() const override { return deflater_.Active(); }
  void Expect(std::shared_ptr<const PreparedStream> prepared) override {
    deflater_.Expect(std::move(prepared));
  }

 private:
  RawDeflater deflater_;
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeDeflateDecoder(const DecoderSetup& setup) {
  std::unique_ptr<DeflateDecoder> decoder(new (std::nothrow) DeflateDecoder);
  // A Begin that fails gives nullptr, the same answer as missing memory, and the unique_ptr frees
  // the decoder on the way out.
  if (!decoder || decoder->Begin(setup.reference) != Ok) return nullptr;
  return decoder;
}

std::unique_ptr<EntryEncoder> MakeDeflateEncoder() {
  // Level and workers arrive with Begin, so this call can fail for want of memory alone, and it
  // then returns a null pointer.
  return std::unique_ptr<EntryEncoder>(new (std::nothrow) DeflateEncoder);
}

}  // namespace kolvane::codec
