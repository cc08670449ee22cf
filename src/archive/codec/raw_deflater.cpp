#include "archive/codec/raw_deflater.h"

#include <zlib.h>

#include <cstring>
#include <new>

#if defined(KOLVANE_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace kolvane::codec {

namespace {

// A growable byte buffer that reports a failed allocation instead of throwing.
struct ByteBuffer {
  std::unique_ptr<unsigned char[]> bytes;
  size_t capacity = 0;
  size_t length = 0;

  bool Reserve(size_t wanted) {
    if (wanted <= capacity) return true;
    size_t grown = capacity < 65536 ? 65536 : capacity;
    while (grown < wanted) grown *= 2;
    std::unique_ptr<unsigned char[]> larger(new (std::nothrow) unsigned char[grown]);
    if (!larger) return false;
    if (length > 0) memcpy(larger.get(), bytes.get(), length);
    bytes = std::move(larger);
    capacity = grown;
    return true;
  }
};

}  // namespace

struct RawDeflater::ZlibState {
  z_stream stream{};
  bool initialised = false;
  int level = 0;
  ByteBuffer* pending = nullptr;  // gathered input still to go in ahead of the caller's
  size_t pendingPosition = 0;
};

struct RawDeflater::WholeState {
  ByteBuffer input;
  ByteBuffer output;
  size_t emitted = 0;
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  libdeflate_compressor* compressor = nullptr;
  int compressorLevel = -1;
  ~WholeState() { libdeflate_free_compressor(compressor); }
#endif
};

RawDeflater::RawDeflater() = default;

RawDeflater::~RawDeflater() {
  if (zlib_ && zlib_->initialised) deflateEnd(&zlib_->stream);
}

int RawDeflater::Begin(int level) {
  End();
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  if (level < 0 || level > 9) return Z_STREAM_ERROR;
  level_ = level;
  if (!whole_) whole_.reset(new (std::nothrow) WholeState);
  if (!whole_) return Z_MEM_ERROR;
  whole_->input.length = 0;
  whole_->output.length = 0;
  whole_->emitted = 0;
  mode_ = Mode::Gathering;
  return Z_OK;
}

// zlib takes over: a fresh stream at the level, fed first what was gathered.
int RawDeflater::StartStreaming() {
  if (!zlib_) zlib_.reset(new (std::nothrow) ZlibState);
  if (!zlib_) return Z_MEM_ERROR;
  ZlibState& z = *zlib_;
  if (z.initialised && z.level != level_) {
    deflateEnd(&z.stream);
    z.initialised = false;
  }
  if (z.initialised) {
    if (deflateReset(&z.stream) != Z_OK) return Z_STREAM_ERROR;
  } else {
    z.stream = z_stream{};
    int status = deflateInit2(&z.stream, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return status;
    z.initialised = true;
    z.level = level_;
  }
  z.pending = whole_ && whole_->input.length > 0 ? &whole_->input : nullptr;
  z.pendingPosition = 0;
  mode_ = Mode::Streaming;
  return Z_OK;
}

int RawDeflater::EncodeGathered() {
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  WholeState& w = *whole_;
  if (w.compressor == nullptr || w.compressorLevel != level_) {
    libdeflate_free_compressor(w.compressor);
    w.compressor = libdeflate_alloc_compressor(level_);
    w.compressorLevel = w.compressor != nullptr ? level_ : -1;
    if (w.compressor == nullptr) return Z_MEM_ERROR;
  }
  size_t bound = libdeflate_deflate_compress_bound(w.compressor, w.input.length);
  if (!w.output.Reserve(bound)) return Z_MEM_ERROR;
  w.output.length = libdeflate_deflate_compress(w.compressor, w.input.bytes.get(),
                                                w.input.length, w.output.bytes.get(), bound);
  if (w.output.length == 0) return Z_BUF_ERROR;  // cannot happen within the bound
  w.emitted = 0;
  mode_ = Mode::Emitting;
  return Z_OK;
#else
  // zlib in one call over the whole input: the same bytes however the input arrived.
  int status = StartStreaming();
  if (status != Z_OK) return status;
  ZlibState& z = *zlib_;
  z.pending = nullptr;
  WholeState& w = *whole_;
  size_t bound = deflateBound(&z.stream, static_cast<uLong>(w.input.length));
  if (!w.output.Reserve(bound)) return Z_MEM_ERROR;
  z.stream.next_in = w.input.bytes.get();
  z.stream.avail_in = static_cast<uInt>(w.input.length);
  z.stream.next_out = w.output.bytes.get();
  z.stream.avail_out = static_cast<uInt>(bound);
  status = deflate(&z.stream, Z_FINISH);
  if (status != Z_STREAM_END) return status == Z_OK ? Z_BUF_ERROR : status;
  w.output.length = bound - z.stream.avail_out;
  w.emitted = 0;
  mode_ = Mode::Emitting;
  return Z_OK;
#endif
}

int RawDeflater::Deflate(CodecBuffers* io, bool finish) {
  if (mode_ == Mode::Gathering) {
    WholeState& w = *whole_;
    if (w.input.length + io->inLeft <= WholeBufferLimit) {
      if (io->inLeft > 0) {
        if (!w.input.Reserve(w.input.length + io->inLeft)) return Z_MEM_ERROR;
        memcpy(w.input.bytes.get() + w.input.length, io->in, io->inLeft);
        w.input.length += io->inLeft;
        io->in += io->inLeft;
        io->inLeft = 0;
      }
      if (!finish) return Z_OK;
      // An empty stream is zlib's two bytes; libdeflate would spend five.
      int status = w.input.length == 0 ? StartStreaming() : EncodeGathered();
      if (status != Z_OK) return status;
    } else {
      int status = StartStreaming();
      if (status != Z_OK) return status;
    }
  }

  if (mode_ == Mode::Emitting) {
    WholeState& w = *whole_;
    size_t count = w.output.length - w.emitted;
    if (count > io->outLeft) count = io->outLeft;
    memcpy(io->out, w.output.bytes.get() + w.emitted, count);
    w.emitted += count;
    io->out += count;
    io->outLeft -= static_cast<uint32_t>(count);
    return w.emitted == w.output.length ? Z_STREAM_END : Z_OK;
  }

  if (mode_ != Mode::Streaming) return Z_STREAM_ERROR;
  ZlibState& z = *zlib_;
  z.stream.next_out = io->out;
  z.stream.avail_out = io->outLeft;
  int status = Z_OK;
  if (z.pending != nullptr) {
    z.stream.next_in = z.pending->bytes.get() + z.pendingPosition;
    z.stream.avail_in = static_cast<uInt>(z.pending->length - z.pendingPosition);
    status = deflate(&z.stream, Z_NO_FLUSH);
    z.pendingPosition = z.pending->length - z.stream.avail_in;
    if (z.pendingPosition == z.pending->length) z.pending = nullptr;
  }
  if (status == Z_OK && z.pending == nullptr && z.stream.avail_out > 0 &&
      (finish || io->inLeft > 0)) {
    z.stream.next_in = const_cast<Bytef*>(io->in);
    z.stream.avail_in = io->inLeft;
    status = deflate(&z.stream, finish ? Z_FINISH : Z_NO_FLUSH);
    io->in = z.stream.next_in;
    io->inLeft = z.stream.avail_in;
  }
  io->outLeft = z.stream.avail_out;
  io->out = z.stream.next_out;
  return status;
}

// The zlib stream and the buffers are kept and reset by the next Begin.
void RawDeflater::End() { mode_ = Mode::Idle; }

const char* DeflateImplementation() {
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  return "libdeflate (zlib past 8 MiB)";
#else
  return "zlib";
#endif
}

}  // namespace kolvane::codec
