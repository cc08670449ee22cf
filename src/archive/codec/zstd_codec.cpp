// Zstandard (method 93) through libzstd. The data may hold several frames one after another;
// it ends where the last one does. The encoder writes one frame with libzstd's own worker
// threads (at least one, so that the bytes do not depend on how many there are) and leaves
// out the frame's checksum: the entry's CRC-32 checks the data.
#if defined(KOLVANE_HAVE_ZSTD)

#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "archive/codec/library_codecs.h"

namespace kolvane::codec {

namespace {

class ZstdDecoder final : public EntryDecoder {
 public:
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  bool Start() {
    stream_ = ZSTD_createDStream();
    return stream_ != nullptr;
  }
  DecodeStatus Decode(CodecBuffers* io, bool inputEnds) override {
    ZSTD_inBuffer in{io->in, io->inLeft, 0};
    ZSTD_outBuffer out{io->out, io->outLeft, 0};
    const size_t status = ZSTD_decompressStream(stream_, &out, &in);
    io->in += in.pos;
    io->inLeft -= static_cast<uint32_t>(in.pos);
    io->out += out.pos;
    io->outLeft -= static_cast<uint32_t>(out.pos);
    if (ZSTD_isError(status))
      return ZSTD_getErrorCode(status) == ZSTD_error_memory_allocation ? DecodeStatus::OutOfMemory
                                                                       : DecodeStatus::DataError;
    // 0: a frame is complete and all of it given out; another may follow.
    if (status == 0 && io->inLeft == 0 && inputEnds) return DecodeStatus::StreamEnd;
    return DecodeStatus::Progress;
  }

 private:
  ZSTD_DStream* stream_ = nullptr;
};

// zstd's levels 1-19 for the writer's 0-9: the same at the low end, its strongest at 9.
int ZstdLevel(int level) {
  static constexpr int levels[] = {1, 1, 2, 3, 4, 5, 6, 9, 12, 19};
  return level < 0 ? ZSTD_CLEVEL_DEFAULT : levels[level];
}

class ZstdEncoder final : public EntryEncoder {
 public:
  ~ZstdEncoder() override { ZSTD_freeCCtx(context_); }
  ArchiveResult Begin(const EncoderSetup& setup) override {
    active_ = false;
    if (setup.level < -1 || setup.level > 9) return BadCodecSettings;
    if (context_ == nullptr) context_ = ZSTD_createCCtx();
    if (context_ == nullptr) return OutOfMemory;
    ZSTD_CCtx_reset(context_, ZSTD_reset_session_and_parameters);
    if (ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel,
                                            ZstdLevel(setup.level))))
      return BadCodecSettings;
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0);
    // A library built without threads refuses workers and encodes on the calling thread.
    ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, static_cast<int>(EncoderThreads(setup)));
    active_ = true;
    return Ok;
  }
  ArchiveResult Encode(CodecBuffers* io, bool finish, bool* ended) override {
    if (!active_) return BadCodecSettings;
    ZSTD_inBuffer in{io->in, io->inLeft, 0};
    ZSTD_outBuffer out{io->out, io->outLeft, 0};
    const size_t left = ZSTD_compressStream2(context_, &out, &in, finish ? ZSTD_e_end : ZSTD_e_continue);
    io->in += in.pos;
    io->inLeft -= static_cast<uint32_t>(in.pos);
    io->out += out.pos;
    io->outLeft -= static_cast<uint32_t>(out.pos);
    if (ZSTD_isError(left))
      return ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation ? OutOfMemory : BadCodecSettings;
    if (finish && left == 0) *ended = true;
    return Ok;
  }
  void End() override {
    if (active_) ZSTD_CCtx_reset(context_, ZSTD_reset_session_only);
    active_ = false;
  }
  bool Active() const override { return active_; }

 private:
  ZSTD_CCtx* context_ = nullptr;
  bool active_ = false;
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeZstdDecoder(const DecoderSetup& /*setup*/) {
  std::unique_ptr<ZstdDecoder> decoder(new (std::nothrow) ZstdDecoder);
  if (!decoder || !decoder->Start()) return nullptr;
  return decoder;
}

std::unique_ptr<EntryEncoder> MakeZstdEncoder() {
  return std::unique_ptr<EntryEncoder>(new (std::nothrow) ZstdEncoder);
}

}  // namespace kolvane::codec

#endif
