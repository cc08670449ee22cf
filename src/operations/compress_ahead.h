// Compression ahead of AddFile's own walk, on the control's worker threads: the files that an
// argument names are listed first, and while the calling thread fires the events of one file
// the workers read and deflate the next ones. The calling thread still reads every file
// itself and hands its bytes to the writer as the serial path does; the deflater compares
// them with what was prepared and uses the prepared encoding only when they agree exactly
// at the same level. So events, results and bytes are the serial path's whatever a handler
// does: work that a change of level, a skipped file or a changed walk makes useless is
// thrown away, and the serial path does it.
//
// Memory: at most Window() files ahead, and at most 8 MiB of file bytes (with their
// encodings) per worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/codec/raw_deflater.h"
#include "archive/codec/worker_pool.h"

namespace kolvane {

// A file that an argument names, as listed before the walk.
struct PlannedFile {
  std::string path;
  uint64_t size = 0;
};

class CompressAhead {
 public:
  // `files`: in the order the walk is expected to add them.
  CompressAhead(std::shared_ptr<codec::WorkerPool> workers, std::vector<PlannedFile> files,
                int level);
  ~CompressAhead();
  CompressAhead(const CompressAhead&) = delete;
  CompressAhead& operator=(const CompressAhead&) = delete;

  // The prepared encoding of the file at `path` at `level`, waiting for it if a worker is
  // on it; null when there is none (not listed, passed, too large, unreadable, or prepared
  // at another level, in which case the files ahead are prepared again at `level`).
  std::shared_ptr<const codec::PreparedStream> Take(const std::string& path, int level);

 private:
  struct Item;
  void Refill();
  std::function<void()> TaskFor(const std::shared_ptr<Item>& item) const;
  void DropFront();

  std::shared_ptr<codec::WorkerPool> workers_;
  std::vector<PlannedFile> files_;
  std::unordered_map<std::string, size_t> firstIndex_;
  std::deque<std::shared_ptr<Item>> window_;  // the files from cursor_ on, being prepared
  uint64_t windowBytes_ = 0;                  // their sizes, those prepared whole
  size_t cursor_ = 0;                         // the next file expected
  int level_;
  std::shared_ptr<std::atomic<bool>> abandoned_;  // set at the end: queued work is skipped
};

}  // namespace kolvane
