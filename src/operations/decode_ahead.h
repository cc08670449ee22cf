// Decoding ahead of a reading walk (the command line's test and extract, ExtractFile's
// pattern walk), on the control's worker threads. The walk lists the entries it will read;
// while the calling thread fires the events of one entry and writes its file, the workers
// open the next ones on their own streams of the same file, decode them and check their
// CRC-32. The calling thread then hands on the decoded bytes exactly as it would have read
// them (the same reads, the same blocks), so events, results and files are the serial ones
// whatever a handler does. Only an entry that read back intact is taken; any other (damaged,
// encrypted, empty, too large to hold, or the archive closed or moved meanwhile) is read by
// the calling thread itself, which then reports what it always did.
//
// Memory: at most 16 entries ahead per worker thread, and for extraction at most 1 MiB of
// decoded bytes per worker thread (8 MiB in all) plus one entry; an entry of more than
// 16 MiB is never held, the calling thread reads it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/codec/worker_pool.h"

namespace kolvane {

struct ArchiveReader;

// An entry as a worker read it back: what ReadCurrentEntry gave, read after read.
struct DecodedEntry {
  std::vector<uint32_t> reads;    // the length of each read before the end, in order
  std::unique_ptr<char[]> bytes;  // all of them one after the other, when kept
};

// An entry the walk will read, in its order.
struct PlannedEntry {
  int32_t index = 0;  // its number in the directory
  uint64_t size = 0;  // its uncompressed size, as the directory gives it
};

class DecodeAhead {
 public:
  // `reader`: the walk's reader, opened from `path`. `keepBytes`: the decoded bytes are kept
  // for the walk (extraction); otherwise only how they were read (a test).
  DecodeAhead(std::shared_ptr<codec::WorkerPool> workers, ArchiveReader* reader,
              const std::string& path, std::vector<PlannedEntry> entries, bool keepBytes);
  // Waits for the workers on entries of this walk (at most one entry's reading each).
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Entry `index` decoded intact, waiting for it if a worker is on it; null when it was not
  // (see above), when `liveReader` is no longer the walk's reader, or when the entry is not
  // the next one planned at or after the last taken (the entries passed are dropped).
  std::shared_ptr<const DecodedEntry> Take(ArchiveReader* liveReader, int32_t index);

  // Largest decoded entry held whole.
  static constexpr uint64_t EntryLimit = uint64_t{16} << 20;

 private:
  struct Item;
  struct Streams;
  void Refill();
  void PopFront(bool unwanted);

  std::shared_ptr<codec::WorkerPool> workers_;
  ArchiveReader* reader_;
  uint64_t serial_;
  std::shared_ptr<Streams> streams_;
  std::vector<PlannedEntry> entries_;
  std::unordered_map<int32_t, size_t> position_;  // entry index -> place in entries_
  std::deque<std::shared_ptr<Item>> window_;      // the entries from cursor_ on
  uint64_t windowBytes_ = 0;                      // sizes held (or to be held) in the window
  size_t cursor_ = 0;
  bool keepBytes_;
  size_t maxItems_;
  uint64_t maxBytes_;
  std::shared_ptr<std::atomic<bool>> abandoned_;
};

}  // namespace kolvane
