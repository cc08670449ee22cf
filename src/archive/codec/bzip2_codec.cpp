// BZip2 (method 12) through libbz2. The encoder is single-threaded: the library encodes one
// stream, and several streams joined are not read by every reader (Python's zipfile stops
// after the first).
#if defined(KOLVANE_HAVE_BZIP2)

#include <bzlib.h>

#include <new>

#include "archive/codec/library_codecs.h"

namespace kolvane::codec {

namespace {

// bz_stream declares its input pointer as non-const char*, hence the casts; the library only reads
// through it.
void Load(bz_stream* stream, const CodecBuffers& io) {
  stream->next_in = const_cast<char*>(reinterpret_cast<const char*>(io.in));
  stream->avail_in = io.inLeft;
  stream->next_out = reinterpret_cast<char*>(io.out);
  stream->avail_out = io.outLeft;
}

// Hands the advanced pointers and remaining counts back, so the caller sees how much the call
// consumed and produced.
void Store(const bz_stream& stream, CodecBuffers* io) {
  io->in = reinterpret_cast<const unsigned char*>(stream.next_in);
  io->inLeft = stream.avail_in;
  io->out = reinterpret_cast<unsigned char*>(stream.next_out);
  io->outLeft = stream.avail_out;
}

class Bzip2Decoder final : public EntryDecoder {
 public:
  ~Bzip2Decoder() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }
  int Start() {
    const int status = BZ2_bzDecompressInit(&stream_, 0, 0);
    started_ = status == BZ_OK;
    return status;
  }
  // With the end-of-input hint ignored, a stream that is cut short keeps giving Progress while
  // nothing moves; the caller has to notice that.
  DecodeStatus Decode(CodecBuffers* io, bool /*inputEnds*/) override {
    Load(&stream_, *io);
    const int status = BZ2_bzDecompress(&stream_);
    Store(stream_, io);
    switch (status) {
      case BZ_OK: return DecodeStatus::Progress;
      case BZ_STREAM_END: return DecodeStatus::StreamEnd;
      case BZ_MEM_ERROR: return DecodeStatus::OutOfMemory;
      default: return DecodeStatus::DataError;
    }
  }

 private:
  // Once started, libbz2 keeps a pointer back to this struct and refuses calls through a copy, so
  // the object must stay at its address.
  bz_stream stream_{};
  bool started_ = false;
};

class Bzip2Encoder final : public EntryEncoder {
 public:
  ~Bzip2Encoder() override { End(); }
  ArchiveResult Begin(const EncoderSetup& setup) override {
    End();
    // -1 asks for the default. libbz2 takes block sizes 1 to 9 only, so below level 0 becomes 1, 3
    // stays 3, and -1 or 7 becomes 9.
    if (setup.level < -1 || setup.level > 9) return BadCodecSettings;
    // Blocks of 100-900 kB; the largest, as the bzip2 program's default, from level 6 on.
    int blocks = setup.level < 0 || setup.level >= 6 ? 9 : setup.level < 1 ? 1 : setup.level;
    // Zeroed allocator fields make libbz2 use malloc and free.
    stream_ = bz_stream{};
    const int status = BZ2_bzCompressInit(&stream_, blocks, 0, 0);
    if (status == BZ_MEM_ERROR) return OutOfMemory;
    if (status != BZ_OK) return BadCodecSettings;
    // Set only after a successful init, so End never releases a stream that was not set up.
    active_ = true;
    return Ok;
  }
  ArchiveResult Encode(CodecBuffers* io, bool finish, bool* ended) override {
    if (!active_) return BadCodecSettings;
    Load(&stream_, *io);
    // BZ_RUN without any progress is an error in libbz2, so a call without input must be a
    // finishing one. After the first BZ_FINISH, keep finishing with no new input until the stream
    // ends; BZ_FINISH_OK means output is still waiting.
    const int status = BZ2_bzCompress(&stream_, finish ? BZ_FINISH : BZ_RUN);
    Store(stream_, io);
    // Only ever set here, so the caller clears it beforehand.
    if (status == BZ_STREAM_END) *ended = true;
    if (status == BZ_RUN_OK || status == BZ_FINISH_OK || status == BZ_STREAM_END) return Ok;
    return status == BZ_MEM_ERROR ? OutOfMemory : BadCodecSettings;
  }
  void End() override {
    if (active_) BZ2_bzCompressEnd(&stream_);
    active_ = false;
  }
  bool Active() const override { return active_; }

 private:
  bz_stream stream_{};
  bool active_ = false;
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeBzip2Decoder(const DecoderSetup& /*setup*/) {
  std::unique_ptr<Bzip2Decoder> decoder(new (std::nothrow) Bzip2Decoder);
  // When Start fails, started_ is still false and the destructor skips the library's cleanup.
  if (!decoder || decoder->Start() != BZ_OK) return nullptr;
  return decoder;
}

std::unique_ptr<EntryEncoder> MakeBzip2Encoder() {
  return std::unique_ptr<EntryEncoder>(new (std::nothrow) Bzip2Encoder);
}

}  // namespace kolvane::codec

#endif
