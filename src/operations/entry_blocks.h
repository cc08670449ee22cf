// The open entry's data as the reading operations hand it on: decoded from the reader in
// large chunks, then served in blocks of 2,048 bytes while event handlers are connected (one
// event per block) or a whole chunk at a time when none is (no event can observe the blocks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kolvane/KolvaneCtrl.h"

namespace kolvane {

struct ArchiveReader;
struct EntryReadState;
struct DecodedEntry;

class EntryBlocks {
 public:
  // The chunk a caller keeps from entry to entry, so that each entry allocates nothing.
  static constexpr uint32_t ChunkSize = 65536;
  // Takes the entry that is open on the control's reader now (none: every block is
  // ParameterError, as a read of no open entry). `chunk` (ChunkSize bytes, or null: one of
  // its own) is where the decoded data goes.
  EntryBlocks(ArchiveReader* reader, bool withEvents, char* chunk = nullptr);
  // Serves the entry that a worker decoded (see decode_ahead.h) in the same reads and blocks
  // as the reader would have given them. Nothing is open on `reader` meanwhile: a handler
  // that opens or closes entry data on it, or closes it, ends the data as above.
  EntryBlocks(ArchiveReader* reader, bool withEvents, const DecodedEntry& decoded);
  EntryBlocks(const EntryBlocks&) = delete;
  EntryBlocks& operator=(const EntryBlocks&) = delete;
  ~EntryBlocks();

  // The next block: its length (0 at the end of the data) or a negative read result. A
  // handler that closed the archive or opened other entry data since the last block has
  // ended this entry's data: ParameterError, as the reader would answer.
  int32_t Next(ArchiveReader* liveReader, const char** block);

  // How a reading of the blocks ended.
  struct Outcome {
    int32_t lastRead;    // 0 at the end of the data, a negative read result, or the length
                         // of the block after which the reading was stopped
    uint64_t delivered;  // bytes handed on, the block of a stop included
    bool stopped;        // `take` asked to stop
  };
  // The loop of every reading operation: each block goes to `take` with the count of bytes
  // handed on before it, until the data ends, a read fails or `take` returns false. Each
  // block is asked of `liveReader` as it stands then (a handler may close or replace it).
  Outcome Deliver(ArchiveReader* const& liveReader,
                  const std::function<bool(const char* block, uint32_t length,
                                           uint64_t before)>& take);

 private:
  ArchiveReader* reader_;
  EntryReadState* state_;
  const DecodedEntry* decoded_ = nullptr;
  uint64_t generation_ = 0;  // the reader's entryGeneration when the decoded entry was taken
  size_t nextRead_ = 0;      // in decoded_->reads
  uint64_t nextOffset_ = 0;  // in decoded_->bytes
  uint32_t blockLimit_;
  std::unique_ptr<char[]> ownChunk_;
  char* chunk_;
  uint32_t chunkLength_ = 0;
  uint32_t chunkPosition_ = 0;
};

}  // namespace kolvane
