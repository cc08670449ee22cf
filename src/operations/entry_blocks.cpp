#include "operations/entry_blocks.h"

#include "archive/read/archive_reader.h"
#include "operations/decode_ahead.h"
#include "operations/extract_operations.h"

namespace kolvane {

EntryBlocks::EntryBlocks(ArchiveReader* reader, bool withEvents, char* chunk)
    : reader_(reader),
      state_(reader != nullptr ? reader->openEntry : nullptr),
      blockLimit_(withEvents ? EntryBlockSize : ChunkSize),
      ownChunk_(chunk == nullptr ? new char[ChunkSize] : nullptr),
      chunk_(chunk != nullptr ? chunk : ownChunk_.get()) {}

EntryBlocks::EntryBlocks(ArchiveReader* reader, bool withEvents, const DecodedEntry& decoded)
    : reader_(reader),
      state_(nullptr),
      decoded_(&decoded),
      generation_(reader != nullptr ? reader->entryGeneration : 0),
      blockLimit_(withEvents ? EntryBlockSize : ChunkSize),
      chunk_(nullptr) {}

EntryBlocks::~EntryBlocks() = default;

int32_t EntryBlocks::Next(ArchiveReader* liveReader, const char** block) {
  if (decoded_ != nullptr) {
    if (liveReader == nullptr || liveReader != reader_ ||
        liveReader->entryGeneration != generation_)
      return ResultNumber(ParameterError);
    if (chunkPosition_ == chunkLength_) {
      if (nextRead_ == decoded_->reads.size()) return 0;
      // A test keeps no bytes: its blocks are never looked at.
      static char unread[ChunkSize];
      chunk_ = decoded_->bytes ? decoded_->bytes.get() + nextOffset_ : unread;
      chunkLength_ = decoded_->reads[nextRead_++];
      nextOffset_ += chunkLength_;
      chunkPosition_ = 0;
    }
  } else if (state_ == nullptr || liveReader != reader_ || liveReader->openEntry != state_) {
    // Only the pointers are compared until the reader is known to be the live one.
    return ResultNumber(ParameterError);
  } else if (chunkPosition_ == chunkLength_) {
    const int32_t read = ReadCurrentEntry(liveReader, chunk_, ChunkSize);
    if (read <= 0) return read;
    chunkLength_ = static_cast<uint32_t>(read);
    chunkPosition_ = 0;
  }
  const uint32_t left = chunkLength_ - chunkPosition_;
  const uint32_t length = left < blockLimit_ ? left : blockLimit_;
  *block = chunk_ + chunkPosition_;
  chunkPosition_ += length;
  return static_cast<int32_t>(length);
}

EntryBlocks::Outcome EntryBlocks::Deliver(
    ArchiveReader* const& liveReader,
    const std::function<bool(const char*, uint32_t, uint64_t)>& take) {
  Outcome outcome{0, 0, false};
  const char* block = nullptr;
  while ((outcome.lastRead = Next(liveReader, &block)) > 0) {
    const uint32_t length = static_cast<uint32_t>(outcome.lastRead);
    const uint64_t before = outcome.delivered;
    outcome.delivered += length;
    if (!take(block, length, before)) {
      outcome.stopped = true;
      break;
    }
  }
  return outcome;
}

}  // namespace kolvane
