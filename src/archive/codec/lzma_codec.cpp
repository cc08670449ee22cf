// LZMA (method 14) and XZ (method 95) through liblzma.
//
// An LZMA entry's data starts with a header of its own: the encoder's version (2 bytes), the
// size of the properties (2 bytes, little-endian) and the properties (5 bytes for LZMA), then
// the raw LZMA stream. The directory gives the uncompressed size, so the stream may end
// there or with an end marker (flag bit 1 says that it has one); the decoder takes either.
// The encoder writes the end marker and is single-threaded, LZMA's stream being one chain.
//
// XZ data is a complete .xz stream, checked by its own check as well. It is written in
// independent blocks, by several threads where the writer has them; the block size depends
// on the level alone, so the bytes do not depend on the number of threads.
#if defined(KOLVANE_HAVE_LZMA)

#include <lzma.h>

#include <cstdlib>
#include <new>

#include "archive/codec/library_codecs.h"
#include "archive/zip_format.h"

namespace kolvane::codec {

namespace {

constexpr uint32_t LzmaHeaderSize = 4;
constexpr uint32_t LzmaPropertiesSize = 5;
// A decoder whose data asks for more memory than this refuses it (OutOfMemory): an .xz
// stream written with the largest standard preset needs 65 MiB.
constexpr uint64_t XzMemoryLimit = uint64_t{1} << 30;
// An encoder's threads are fewer where their memory would pass this.
constexpr uint64_t XzEncoderMemoryLimit = uint64_t{2} << 30;

void Load(lzma_stream* stream, const CodecBuffers& io) {
  stream->next_in = io.in;
  stream->avail_in = io.inLeft;
  stream->next_out = io.out;
  stream->avail_out = io.outLeft;
}

void Store(const lzma_stream& stream, CodecBuffers* io) {
  io->in = stream.next_in;
  io->inLeft = static_cast<uint32_t>(stream.avail_in);
  io->out = stream.next_out;
  io->outLeft = static_cast<uint32_t>(stream.avail_out);
}

DecodeStatus DecodeResult(lzma_ret status) {
  switch (status) {
    case LZMA_OK: return DecodeStatus::Progress;
    case LZMA_STREAM_END: return DecodeStatus::StreamEnd;
    case LZMA_BUF_ERROR: return DecodeStatus::Truncated;
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR: return DecodeStatus::OutOfMemory;
    default: return DecodeStatus::DataError;
  }
}

ArchiveResult EncodeFailure(lzma_ret status) {
  return status == LZMA_MEM_ERROR || status == LZMA_MEMLIMIT_ERROR ? OutOfMemory : BadCodecSettings;
}

// liblzma's levels are 0-9, as the writer's.
uint32_t Preset(int level) { return level < 0 ? LZMA_PRESET_DEFAULT : static_cast<uint32_t>(level); }

class LzmaDecoder final : public EntryDecoder {
 public:
  explicit LzmaDecoder(uint64_t uncompressedSize) : size_(uncompressedSize) {}
  ~LzmaDecoder() override { lzma_end(&stream_); }

  DecodeStatus Decode(CodecBuffers* io, bool /*inputEnds*/) override {
    if (!started_) {
      // The header may come in pieces: it is gathered first.
      while (gathered_ < sizeof header_ && io->inLeft > 0) {
        header_[gathered_++] = *io->in++;
        io->inLeft -= 1;
        if (gathered_ == LzmaHeaderSize &&
            zipformat::GetU16(header_ + 2) != LzmaPropertiesSize)
          return DecodeStatus::DataError;
      }
      if (gathered_ < sizeof header_) return DecodeStatus::Progress;
      const DecodeStatus started = Start();
      if (started != DecodeStatus::Progress) return started;
    }
    Load(&stream_, *io);
    const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
    Store(stream_, io);
    return DecodeResult(status);
  }

 private:
  DecodeStatus Start() {
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header_ + LzmaHeaderSize,
                               LzmaPropertiesSize) != LZMA_OK)
      return DecodeStatus::DataError;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // A dictionary larger than the data is never used: a small entry needs no more memory
    // than its size, whatever its header asks for.
    if (size_ < options->dict_size)
      options->dict_size = size_ < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(size_);
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = static_cast<uint32_t>(size_);
    options->ext_size_high = static_cast<uint32_t>(size_ >> 32);
    const lzma_ret status = lzma_raw_decoder(&stream_, filters);
    free(options);
    if (status != LZMA_OK) return DecodeResult(status == LZMA_MEM_ERROR ? status : LZMA_DATA_ERROR);
    started_ = true;
    return DecodeStatus::Progress;
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  uint64_t size_;
  unsigned char header_[LzmaHeaderSize + LzmaPropertiesSize] = {};
  uint32_t gathered_ = 0;
  bool started_ = false;
};

class XzDecoder final : public EntryDecoder {
 public:
  ~XzDecoder() override { lzma_end(&stream_); }
  lzma_ret Start() { return lzma_stream_decoder(&stream_, XzMemoryLimit, 0); }
  DecodeStatus Decode(CodecBuffers* io, bool /*inputEnds*/) override {
    Load(&stream_, *io);
    const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
    Store(stream_, io);
    return DecodeResult(status);
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

// What both encoders share: the stream, and a few bytes to place before it (LZMA's header).
class LibraryEncoder : public EntryEncoder {
 public:
  ~LibraryEncoder() override { lzma_end(&stream_); }
  ArchiveResult Encode(CodecBuffers* io, bool finish, bool* ended) override {
    if (!active_) return BadCodecSettings;
    while (headerPlaced_ < headerLength_ && io->outLeft > 0) {
      *io->out++ = header_[headerPlaced_++];
      io->outLeft -= 1;
    }
    if (headerPlaced_ < headerLength_) return Ok;
    Load(&stream_, *io);
    const lzma_ret status = lzma_code(&stream_, finish ? LZMA_FINISH : LZMA_RUN);
    Store(stream_, io);
    if (status == LZMA_STREAM_END) *ended = true;
    return status == LZMA_OK || status == LZMA_STREAM_END ? Ok : EncodeFailure(status);
  }
  // The stream keeps its memory and threads for the next one (liblzma reuses them when the
  // settings allow it: starting threads for each small entry would cost more than encoding
  // it); the encoder's destruction frees them.
  void End() override { active_ = false; }
  bool Active() const override { return active_; }

 protected:
  ArchiveResult Started(lzma_ret status) {
    if (status != LZMA_OK) return EncodeFailure(status);
    active_ = true;
    return Ok;
  }
  lzma_stream stream_ = LZMA_STREAM_INIT;
  unsigned char header_[LzmaHeaderSize + LzmaPropertiesSize] = {};
  uint32_t headerLength_ = 0;
  uint32_t headerPlaced_ = 0;
  bool active_ = false;
};

class LzmaEncoder final : public LibraryEncoder {
 public:
  ArchiveResult Begin(const EncoderSetup& setup) override {
    active_ = false;
    if (setup.level < -1 || setup.level > 9) return BadCodecSettings;
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, Preset(setup.level))) return BadCodecSettings;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint32_t propertiesSize = 0;
    if (lzma_properties_size(&propertiesSize, &filters[0]) != LZMA_OK ||
        propertiesSize != LzmaPropertiesSize ||
        lzma_properties_encode(&filters[0], header_ + LzmaHeaderSize) != LZMA_OK)
      return BadCodecSettings;
    header_[0] = LZMA_VERSION_MAJOR;
    header_[1] = LZMA_VERSION_MINOR;
    zipformat::PutU16(header_ + 2, LzmaPropertiesSize);
    headerLength_ = sizeof header_;
    headerPlaced_ = 0;
    return Started(lzma_raw_encoder(&stream_, filters));  // raw LZMA1 ends with the marker
  }
};

class XzEncoder final : public LibraryEncoder {
 public:
  ArchiveResult Begin(const EncoderSetup& setup) override {
    active_ = false;
    if (setup.level < -1 || setup.level > 9) return BadCodecSettings;
    lzma_mt options{};
    options.preset = Preset(setup.level);
    options.check = LZMA_CHECK_CRC64;
    options.threads = EncoderThreads(setup);
    while (options.threads > 1 && lzma_stream_encoder_mt_memusage(&options) > XzEncoderMemoryLimit)
      options.threads -= 1;
    headerLength_ = 0;
    headerPlaced_ = 0;
    return Started(lzma_stream_encoder_mt(&stream_, &options));
  }
};

}  // namespace

std::unique_ptr<EntryDecoder> MakeLzmaDecoder(const DecoderSetup& setup) {
  return std::unique_ptr<EntryDecoder>(new (std::nothrow) LzmaDecoder(setup.uncompressedSize));
}

std::unique_ptr<EntryEncoder> MakeLzmaEncoder() {
  return std::unique_ptr<EntryEncoder>(new (std::nothrow) LzmaEncoder);
}

std::unique_ptr<EntryDecoder> MakeXzDecoder(const DecoderSetup& /*setup*/) {
  std::unique_ptr<XzDecoder> decoder(new (std::nothrow) XzDecoder);
  if (!decoder || decoder->Start() != LZMA_OK) return nullptr;
  return decoder;
}

std::unique_ptr<EntryEncoder> MakeXzEncoder() {
  return std::unique_ptr<EntryEncoder>(new (std::nothrow) XzEncoder);
}

}  // namespace kolvane::codec

#endif
