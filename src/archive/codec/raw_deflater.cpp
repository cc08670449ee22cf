#include "archive/codec/raw_deflater.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "archive/codec/stream_join.h"
#include "archive/codec/worker_pool.h"

#if defined(KOLVANE_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace kolvane::codec {

namespace {

constexpr uint32_t DictionarySize = 32768;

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

// zlib in one call over the whole input, into an output buffer of zlib's bound.
int DeflateWithZlib(int level, const unsigned char* dictionary, uint32_t dictionaryLength,
                    const unsigned char* input, uint32_t length, int flush, ByteBuffer* output) {
  z_stream stream{};
  int status = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) return status;
  if (dictionaryLength > 0) status = deflateSetDictionary(&stream, dictionary, dictionaryLength);
  // A sync flush adds at most an empty stored block (5 bytes) and the bits before it.
  size_t bound = deflateBound(&stream, length) + 16;
  if (status == Z_OK && !output->Reserve(bound)) status = Z_MEM_ERROR;
  if (status == Z_OK) {
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = length;
    stream.next_out = output->bytes.get();
    stream.avail_out = static_cast<uInt>(bound);
    status = deflate(&stream, flush);
    bool complete = flush == Z_FINISH ? status == Z_STREAM_END
                                      : status == Z_OK && stream.avail_in == 0 &&
                                            stream.avail_out > 0;
    status = complete ? Z_OK : (status < 0 ? status : Z_BUF_ERROR);
    output->length = bound - stream.avail_out;
  }
  deflateEnd(&stream);
  return status;
}

#if defined(KOLVANE_HAVE_LIBDEFLATE)
// libdeflate encodes a block on its own, without the 32 KiB before it (it takes no
// dictionary), and finishes its stream; a block that is not the last is then reopened to
// end on a byte boundary. More than twice zlib's speed at the same level, for about half a
// percent more output on 1 MiB blocks. false when it cannot serve: zlib does the block.
bool DeflateBlockWithLibdeflate(int level, const unsigned char* input, uint32_t length,
                                bool last, ByteBuffer* output) {
  struct Compressor {
    libdeflate_compressor* state = nullptr;
    int level = -1;
    ~Compressor() { libdeflate_free_compressor(state); }
  };
  thread_local Compressor compressor;  // costly to make: one per worker thread, kept
  if (compressor.state == nullptr || compressor.level != level) {
    libdeflate_free_compressor(compressor.state);
    compressor.state = libdeflate_alloc_compressor(level);
    compressor.level = compressor.state != nullptr ? level : -1;
    if (compressor.state == nullptr) return false;
  }
  size_t bound = libdeflate_deflate_compress_bound(compressor.state, length) + OpenEndGrowth;
  if (!output->Reserve(bound)) return false;
  output->length = libdeflate_deflate_compress(compressor.state, input, length,
                                               output->bytes.get(), bound);
  if (output->length == 0) return false;
  return last || EndOpenOnByte(input, length, output->bytes.get(), &output->length);
}
#endif

}  // namespace

int DeflateBlock(int level, const unsigned char* dictionary, uint32_t dictionaryLength,
                 const unsigned char* input, uint32_t length, bool last,
                 std::unique_ptr<unsigned char[]>* output, size_t* outputLength) {
  ByteBuffer buffer;
  int status = Z_OK;
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  if (level == 0 || length == 0 ||
      !DeflateBlockWithLibdeflate(level, input, length, last, &buffer))
#endif
    status = DeflateWithZlib(level, dictionary, dictionaryLength, input, length,
                             last ? Z_FINISH : Z_SYNC_FLUSH, &buffer);
  *output = std::move(buffer.bytes);
  *outputLength = buffer.length;
  return status;
}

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

// One block of a long stream: the 32 KiB before it, its own bytes, and once encoded (on a
// worker or the calling thread) its deflate bytes.
struct RawDeflater::Block {
  ByteBuffer input;  // dictionary first, then the block's bytes
  uint32_t dictionaryLength = 0;
  bool last = false;
  std::unique_ptr<unsigned char[]> output;
  size_t outputLength = 0;
  size_t emitted = 0;
  int status = Z_OK;
  TaskLatch encoded;

  void Encode(int level) {
    status = DeflateBlock(level, input.bytes.get(), dictionaryLength,
                          input.bytes.get() + dictionaryLength,
                          static_cast<uint32_t>(input.length - dictionaryLength), last, &output,
                          &outputLength);
    encoded.Set();
  }
};

RawDeflater::RawDeflater() = default;

RawDeflater::~RawDeflater() { End(); }

bool PrepareStream(std::unique_ptr<unsigned char[]> input, size_t length, int level,
                   PreparedStream* prepared) {
  if (length > WholeBufferLimit) return false;
  // One encoder per thread, kept: the whole-buffer encoder's state is costly to make.
  thread_local RawDeflater deflater;
  if (deflater.Begin(level) != Z_OK) return false;
  ByteBuffer output;
  CodecBuffers io;
  io.in = input.get();
  io.inLeft = static_cast<uint32_t>(length);
  int status = Z_OK;
  while (status == Z_OK) {
    if (!output.Reserve(output.length + length / 8 + 4096)) break;
    io.out = output.bytes.get() + output.length;
    io.outLeft = static_cast<uint32_t>(output.capacity - output.length);
    status = deflater.Deflate(&io, true);
    output.length = output.capacity - io.outLeft;
  }
  deflater.End();
  if (status != Z_STREAM_END) return false;
  prepared->input = std::move(input);
  prepared->inputLength = length;
  prepared->level = level;
  prepared->output = std::move(output.bytes);
  prepared->outputLength = output.length;
  return true;
}

void RawDeflater::Expect(std::shared_ptr<const PreparedStream> prepared) {
  if (mode_ != Mode::Gathering || whole_->input.length > 0 || expectedMatched_ > 0) return;
  if (prepared && prepared->level == level_) expected_ = std::move(prepared);
}

int RawDeflater::Begin(int level, WorkerPool* workers) {
  End();
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  if (level < 0 || level > 9) return Z_STREAM_ERROR;
  level_ = level;
  workers_ = workers;
  if (!whole_) whole_.reset(new (std::nothrow) WholeState);
  if (!whole_) return Z_MEM_ERROR;
  whole_->input.length = 0;
  whole_->output.length = 0;
  whole_->emitted = 0;
  expected_.reset();
  expectedMatched_ = 0;
  mode_ = Mode::Gathering;
  return Z_OK;
}

int RawDeflater::EncodeGathered() {
  WholeState& w = *whole_;
  w.emitted = 0;
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  // An empty stream is zlib's two bytes; libdeflate would spend five.
  if (w.input.length > 0) {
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
    mode_ = Mode::Emitting;
    return Z_OK;
  }
#endif
  int status = DeflateWithZlib(level_, nullptr, 0, w.input.bytes.get(),
                               static_cast<uint32_t>(w.input.length), Z_FINISH, &w.output);
  if (status != Z_OK) return status;
  mode_ = Mode::Emitting;
  return Z_OK;
}

// The stream has passed the whole-buffer limit: what was gathered becomes its first blocks.
int RawDeflater::StartBlocks() {
  mode_ = Mode::Blocks;
  lastSubmitted_ = false;
  current_.reset();
  gatheredTaken_ = 0;
  return Z_OK;
}

// Queues the block being filled; a new one, primed with its last 32 KiB, takes its place.
// Encodes on the calling thread when no worker takes it.
int RawDeflater::SubmitCurrent(bool last) {
  std::unique_ptr<Block> next;
  if (!last) {
    next.reset(new (std::nothrow) Block);
    if (!next) return Z_MEM_ERROR;
    const ByteBuffer& full = current_->input;
    uint32_t keep = full.length < DictionarySize ? static_cast<uint32_t>(full.length)
                                                 : DictionarySize;
    if (!next->input.Reserve(DictionarySize + BlockSize)) return Z_MEM_ERROR;
    memcpy(next->input.bytes.get(), full.bytes.get() + full.length - keep, keep);
    next->input.length = keep;
    next->dictionaryLength = keep;
  }
  current_->last = last;
  Block* block = current_.get();
  blocks_.push_back(std::move(current_));
  const int level = level_;
  if (workers_ == nullptr || !workers_->Submit([block, level] { block->Encode(level); }, true))
    block->Encode(level);
  current_ = std::move(next);
  if (last) lastSubmitted_ = true;
  return Z_OK;
}

// Adds bytes to the block being filled. A full block is submitted when the next byte comes,
// so that the last block of a stream is never empty and blocks fall at the same offsets
// however the input arrives. Stops early (consumedAll false) when as many blocks are in
// flight as the memory bound allows.
int RawDeflater::TakeIntoBlocks(const unsigned char* bytes, size_t count, bool* consumedAll,
                                size_t* consumed) {
  const size_t inFlight = workers_ != nullptr ? 2 * workers_->Threads() + 1 : 1;
  *consumed = 0;
  *consumedAll = false;
  for (;;) {
    if (current_ == nullptr) {
      current_.reset(new (std::nothrow) Block);
      if (!current_ || !current_->input.Reserve(DictionarySize + BlockSize)) return Z_MEM_ERROR;
    }
    ByteBuffer& input = current_->input;
    const size_t full = current_->dictionaryLength + BlockSize;
    if (*consumed == count) break;
    if (input.length == full) {
      if (blocks_.size() >= inFlight) return Z_OK;
      int status = SubmitCurrent(false);
      if (status != Z_OK) return status;
      continue;
    }
    size_t take = count - *consumed < full - input.length ? count - *consumed : full - input.length;
    memcpy(input.bytes.get() + input.length, bytes + *consumed, take);
    input.length += take;
    *consumed += take;
  }
  *consumedAll = true;
  return Z_OK;
}

// Places encoded blocks into io->out in stream order: those encoded already, or with `wait`
// each in turn.
int RawDeflater::EmitBlocks(CodecBuffers* io, bool wait, bool* emptied) {
  while (!blocks_.empty() && io->outLeft > 0) {
    Block& head = *blocks_.front();
    if (!wait && !head.encoded.IsSet()) break;
    head.encoded.Wait();
    if (head.status != Z_OK) return head.status;
    size_t count = head.outputLength - head.emitted;
    if (count > io->outLeft) count = io->outLeft;
    if (count > 0) memcpy(io->out, head.output.get() + head.emitted, count);
    head.emitted += count;
    io->out += count;
    io->outLeft -= static_cast<uint32_t>(count);
    if (head.emitted == head.outputLength) blocks_.pop_front();
  }
  *emptied = blocks_.empty();
  return Z_OK;
}

int RawDeflater::Deflate(CodecBuffers* io, bool finish) {
  if (mode_ == Mode::Gathering && expected_) {
    const PreparedStream& expected = *expected_;
    if (expectedMatched_ + io->inLeft <= expected.inputLength &&
        (io->inLeft == 0 ||
         memcmp(expected.input.get() + expectedMatched_, io->in, io->inLeft) == 0)) {
      expectedMatched_ += io->inLeft;
      io->in += io->inLeft;
      io->inLeft = 0;
      if (!finish) return Z_OK;
      if (expectedMatched_ == expected.inputLength) {
        emitFrom_ = expected.output.get();
        emitLength_ = expected.outputLength;
        whole_->emitted = 0;
        mode_ = Mode::Emitting;
      }
    }
    if (mode_ == Mode::Gathering) {
      // The input went its own way: the part that agreed is gathered as if it had come so.
      WholeState& w = *whole_;
      if (!w.input.Reserve(expectedMatched_)) return Z_MEM_ERROR;
      if (expectedMatched_ > 0)
        memcpy(w.input.bytes.get(), expected.input.get(), expectedMatched_);
      w.input.length = expectedMatched_;
      expected_.reset();
    }
  }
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
      int status = EncodeGathered();
      if (status != Z_OK) return status;
      emitFrom_ = w.output.bytes.get();
      emitLength_ = w.output.length;
    } else {
      int status = StartBlocks();
      if (status != Z_OK) return status;
    }
  }

  if (mode_ == Mode::Emitting) {
    WholeState& w = *whole_;
    size_t count = emitLength_ - w.emitted;
    if (count > io->outLeft) count = io->outLeft;
    if (count > 0) memcpy(io->out, emitFrom_ + w.emitted, count);
    w.emitted += count;
    io->out += count;
    io->outLeft -= static_cast<uint32_t>(count);
    return w.emitted == emitLength_ ? Z_STREAM_END : Z_OK;
  }

  if (mode_ != Mode::Blocks) return Z_STREAM_ERROR;
  // Waiting for the oldest block is needed only when no more may be in flight, or at the end.
  bool mustWait = false;
  for (;;) {
    bool emptied = false;
    int status = EmitBlocks(io, mustWait || lastSubmitted_, &emptied);
    if (status != Z_OK) return status;
    if (io->outLeft == 0) return lastSubmitted_ && emptied ? Z_STREAM_END : Z_OK;
    if (gatheredTaken_ < whole_->input.length) {  // what was gathered goes in first
      bool all = false;
      size_t consumed = 0;
      status = TakeIntoBlocks(whole_->input.bytes.get() + gatheredTaken_,
                              whole_->input.length - gatheredTaken_, &all, &consumed);
      gatheredTaken_ += consumed;
      if (status != Z_OK) return status;
      mustWait = !all;
      if (!all) continue;
    }
    if (io->inLeft > 0) {
      bool all = false;
      size_t consumed = 0;
      status = TakeIntoBlocks(io->in, io->inLeft, &all, &consumed);
      io->in += consumed;
      io->inLeft -= static_cast<uint32_t>(consumed);
      if (status != Z_OK) return status;
      mustWait = !all;
      if (!all) continue;  // as many blocks in flight as allowed: the oldest goes out first
    }
    if (!finish) return Z_OK;
    if (!lastSubmitted_) {
      status = SubmitCurrent(true);
      if (status != Z_OK) return status;
      continue;
    }
    if (emptied) return Z_STREAM_END;
  }
}

void RawDeflater::End() {
  // Blocks still on a worker refer to their own memory: wait before letting it go.
  for (std::unique_ptr<Block>& block : blocks_) block->encoded.Wait();
  blocks_.clear();
  current_.reset();
  expected_.reset();
  expectedMatched_ = 0;
  mode_ = Mode::Idle;
}

const char* DeflateImplementation() {
#if defined(KOLVANE_HAVE_LIBDEFLATE)
  return "libdeflate: whole up to 8 MiB, in independent blocks past it";
#else
  return "zlib";
#endif
}

}  // namespace kolvane::codec
