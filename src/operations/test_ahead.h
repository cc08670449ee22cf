// Checking the entries of an archive ahead of a test walk, on the control's worker threads.
// The workers claim the entries in short runs of consecutive numbers, each worker reading on
// an opening of the walk's file of its own, and only decode them and check their CRC-32 and
// sizes: no decoded byte is kept, and each entry leaves one mark, whether it read back
// intact. The walk reports such an entry as tested without reading it again; any other
// (damaged, encrypted, refused, empty, or not reached by a worker) it reads itself as it
// always did, and so reports it as one thread would.
//
// Memory: one byte per entry and a read buffer per worker, whatever the entries hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/codec/worker_pool.h"

namespace kolvane {

struct ArchiveReader;

class TestAhead {
 public:
  // `reader`: the walk's reader, opened from `path`. The workers hold a share of its
  // directory, so it may be closed or replaced while they run (Intact then says false).
  // Entries 0 to `count` - 1.
  TestAhead(std::shared_ptr<codec::WorkerPool> workers, ArchiveReader* reader,
            const std::string& path, uint64_t count);
  // Stops the workers and waits for them (at most one entry's reading each).
  ~TestAhead();
  TestAhead(const TestAhead&) = delete;
  TestAhead& operator=(const TestAhead&) = delete;

  // Whether entry `index` read back intact on a worker, waiting for it if a worker is on it.
  // false whenever `liveReader` is not the walk's reader as it was.
  bool Intact(const ArchiveReader* liveReader, uint64_t index);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  const ArchiveReader* reader_;
  uint64_t serial_;
  bool running_ = false;
};

}  // namespace kolvane
