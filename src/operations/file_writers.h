// The files of an extraction made on the worker threads. Creating a file is most of the cost
// of extracting many small ones, and one thread makes them one after the other; here the
// calling thread still does everything a handler can see, in the serial order (the events,
// the folder walk, the checks of names and links, the temporary name), and hands only the
// making of a decoded entry's file (create, write, settings, rename) to a worker. How each
// file's making ended is kept in its ticket, for the host to report with the entry's
// outcome, in the entries' order.
//
// What stands on disk stays the serial one wherever it is looked at: an entry whose name, or
// a folder on its way, is a file queued and perhaps not made yet waits for the files queued
// (Pending, WaitAll), and so do links, folders' settings and paths a host chose. Names are
// compared without ASCII case, as a folder that folds case would.
//
// The files of one folder are made one after the other, by one worker at a time: creating
// names in one folder from several threads only makes them wait for the folder's lock. The
// calling thread runs ahead of the workers, so several folders fill at once.
//
// Memory: at most 64 files and 2 MiB of their data per worker thread queued, 16 MiB in all,
// in at most 32 folders (each holds a descriptor while files in it are queued).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "archive/codec/worker_pool.h"
#include "platform/extraction_folder.h"

namespace kolvane {

struct DecodedEntry;

// How the making of one file ended.
struct FileJob {
  codec::TaskLatch done;
  int error = 0;         // its error number, 0 when made
  bool created = false;  // its temporary file was created (the failure came later)
};

class FileWriters {
 public:
  using Ticket = std::shared_ptr<FileJob>;

  explicit FileWriters(std::shared_ptr<codec::WorkerPool> workers);
  ~FileWriters();  // WaitAll
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  // Queues the making of `file` (at `relative` below the destination) with the first
  // `length` bytes of `data`, waiting first while too much is queued. A file that cannot be
  // queued is made on this thread.
  Ticket Write(platform::DetachedFile file, std::shared_ptr<const DecodedEntry> data,
               size_t length, std::string_view relative);
  // Whether a file queued and perhaps not made yet stands at `relative` or at one of its
  // folders.
  bool Pending(std::string_view relative);
  // Waits until every file queued is made.
  void WaitAll();

 private:
  struct Queued {
    Ticket ticket;
    std::string relative;
    std::string folder;
    size_t bytes;
  };
  struct Lanes;
  void PopFront();

  std::shared_ptr<codec::WorkerPool> workers_;
  std::shared_ptr<Lanes> lanes_;
  std::deque<Queued> queue_;
  std::unordered_map<std::string, size_t> paths_;    // of the queue: how many at each
  std::unordered_map<std::string, size_t> folders_;  // of the queue: how many in each
  size_t queuedBytes_ = 0;
  size_t maxFiles_;
  size_t maxBytes_;
};

}  // namespace kolvane
