/*
 * Decodes a raw deflate stream with one of two decoders, chosen when the stream begins and kept
 * until the next one begins. Inflate lends the caller's buffer positions to that decoder for one
 * call and writes the advanced ones back, so the caller refills its buffers and calls again. Each
 * decoder state is allocated on first use and outlives End, which lets one object decode many
 * streams in turn.
 */
#include "archive/codec/raw_inflater.h"

#include <zlib.h>

#include <atomic>
#include <new>

#if defined(KOLVANE_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace kolvane::codec {

namespace {
std::atomic<bool> referenceOnly{false};
}

void UseReferenceDecoderOnly(bool only) { referenceOnly = only; }

struct RawInflater::ReferenceState {
  z_stream stream{};
  bool initialised = false;
};

#if defined(KOLVANE_HAVE_ISAL)
struct RawInflater::FastState {
  inflate_state state;
};
#else
struct RawInflater::FastState {};
#endif

RawInflater::RawInflater() = default;

RawInflater::~RawInflater() {
  if (reference_ && reference_->initialised) inflateEnd(&reference_->stream);
}

ArchiveResult RawInflater::Begin(bool reference) {
  End();
#if defined(KOLVANE_HAVE_ISAL)
  // The global switch is read here alone, so flipping it leaves a stream already begun on its
  // decoder.
  if (!reference && !referenceOnly) {
    if (!fast_) fast_.reset(new (std::nothrow) FastState);
    if (!fast_) return InternalError;
    isal_inflate_init(&fast_->state);
    fast_->state.crc_flag = ISAL_DEFLATE;  // raw deflate; the caller keeps the CRC-32
    usesReference_ = false;
    active_ = true;
    return Ok;
  }
#else
  (void)reference;
#endif
  if (!reference_) reference_.reset(new (std::nothrow) ReferenceState);
  if (!reference_) return InternalError;
  if (reference_->initialised) {
    if (inflateReset(&reference_->stream) != Z_OK) return InternalError;
  } else {
    // Negative window bits tell zlib to expect no header or trailer. On failure initialised stays
    // false, so the next Begin tries again and the destructor skips inflateEnd.
    if (inflateInit2(&reference_->stream, -MAX_WBITS) != Z_OK) return InternalError;
    reference_->initialised = true;
  }
  usesReference_ = true;
  active_ = true;
  return Ok;
}

void RawInflater::End() { active_ = false; }

int RawInflater::Inflate(CodecBuffers* io) {
  if (!active_) return Z_STREAM_ERROR;
#if defined(KOLVANE_HAVE_ISAL)
  if (!usesReference_) {
    inflate_state& state = fast_->state;
    state.next_in = const_cast<uint8_t*>(io->in);
    state.avail_in = io->inLeft;
    state.next_out = io->out;
    state.avail_out = io->outLeft;
    int status = isal_inflate(&state);
    // Taken before the copy back below, which overwrites the old counts it compares with.
    bool progress = state.avail_in != io->inLeft || state.avail_out != io->outLeft;
    io->in = state.next_in;
    io->inLeft = state.avail_in;
    io->out = state.next_out;
    io->outLeft = state.avail_out;
    if (status < 0) return NeedsReference;
    if (state.block_state == ISAL_BLOCK_FINISH) return Z_STREAM_END;
    // A call that moved no byte either way, as when the input has run out early, could have the
    // caller loop for ever on Z_OK.
    return progress ? Z_OK : NeedsReference;
  }
#endif
  z_stream& stream = reference_->stream;
  stream.next_in = const_cast<Bytef*>(io->in);
  stream.avail_in = io->inLeft;
  stream.next_out = io->out;
  stream.avail_out = io->outLeft;
  int status = inflate(&stream, Z_SYNC_FLUSH);
  io->in = stream.next_in;
  io->inLeft = stream.avail_in;
  io->out = stream.next_out;
  io->outLeft = stream.avail_out;
  return status;
}

const char* InflateImplementation() {
#if defined(KOLVANE_HAVE_ISAL)
  return "isa-l (zlib for damaged data)";
#else
  return "zlib";
#endif
}

const char* Crc32Implementation() {
#if defined(KOLVANE_HAVE_ISAL)
  return "isa-l";
#elif defined(KOLVANE_HAVE_LIBDEFLATE)
  return "libdeflate";
#else
  return "zlib";
#endif
}

}  // namespace kolvane::codec
