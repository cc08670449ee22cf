/*
 * Makes extracted files on worker threads while the calling thread keeps count of what is
 * outstanding. Write folds the path into a key, waits for room, records the file in the queue,
 * then adds a job to its folder's lane, which one worker drains in order. The job's latch leads
 * back: PopFront waits on it before dropping the file from the counts. Only the calling thread
 * touches queue and counts, so they have no lock; the lanes are shared under a mutex.
 */
#include "operations/file_writers.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "operations/decode_ahead.h"

namespace kolvane {

namespace {

constexpr size_t FilesPerWorker = 64;
constexpr size_t MaxFoldersQueued = 32;  // each holds a descriptor
constexpr size_t BytesPerWorker = size_t{2} << 20;
// With 4 threads the queue takes 256 files and 8 MiB; from 8 threads up the bytes stay at 16 MiB
// while the file limit keeps growing.
constexpr size_t MaxBytesQueued = size_t{16} << 20;

// A path as the queue keeps it: ASCII case ignored, as a folder that folds case would take it.
std::string Folded(std::string_view path) {
  std::string folded(path);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return folded;
}

}  // namespace

// The files queued for each folder, made in their order by at most one worker at a time.
struct FileWriters::Lanes {
  struct Lane {
    std::deque<std::function<void()>> jobs;
    // Set when the lane gets its runner and not cleared again: Run erases the whole lane once it
    // is empty.
    bool running = false;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Lane> byFolder;

  // Makes the folder's files until none is queued.
  static void Run(const std::shared_ptr<Lanes>& lanes, const std::string& folder) {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard<std::mutex> lock(lanes->mutex);
        auto lane = lanes->byFolder.find(folder);
        if (lane == lanes->byFolder.end()) return;
        // Finding no job and erasing the lane share one lock, so a job that Write adds is either
        // taken by this loop or starts a new lane.
        if (lane->second.jobs.empty()) {
          lanes->byFolder.erase(lane);
          return;
        }
        job = std::move(lane->second.jobs.front());
        lane->second.jobs.pop_front();
      }
      job();
    }
  }
};

FileWriters::FileWriters(std::shared_ptr<codec::WorkerPool> workers)
    : workers_(std::move(workers)),
      lanes_(std::make_shared<Lanes>()),
      maxFiles_(FilesPerWorker * std::max(1u, workers_->Threads())),
      maxBytes_(std::min(MaxBytesQueued, BytesPerWorker * std::max(1u, workers_->Threads()))) {}

FileWriters::~FileWriters() { WaitAll(); }

void FileWriters::PopFront() {
  Queued& front = queue_.front();
  front.ticket->done.Wait();
  auto path = paths_.find(front.relative);
  // A key is erased at 0 because Pending and the folder limit go by its presence.
  if (path != paths_.end() && --path->second == 0) paths_.erase(path);
  auto folder = folders_.find(front.folder);
  if (folder != folders_.end() && --folder->second == 0) folders_.erase(folder);
  queuedBytes_ -= front.bytes;
  queue_.pop_front();
}

void FileWriters::WaitAll() {
  while (!queue_.empty()) PopFront();
}

bool FileWriters::Pending(std::string_view relative) {
  while (!queue_.empty() && queue_.front().ticket->done.IsSet()) PopFront();
  if (paths_.empty()) return false;
  std::string path = Folded(relative);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // "a/b/c.txt" is looked up whole, then as "a/b", then as "a".
  for (;;) {
    if (paths_.count(path) != 0) return true;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    path.resize(slash);
  }
}

FileWriters::Ticket FileWriters::Write(platform::DetachedFile file,
                                       std::shared_ptr<const DecodedEntry> data, size_t length,
                                       std::string_view path) {
  std::string relative = Folded(path);
  while (relative.size() > 1 && relative.back() == '/') relative.pop_back();
  const size_t slash = relative.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  // The test for an empty queue lets a file larger than maxBytes_ through once nothing else is
  // queued.
  while (!queue_.empty() &&
         (queue_.size() >= maxFiles_ || queuedBytes_ + length > maxBytes_ ||
          (folders_.size() >= MaxFoldersQueued && folders_.count(folder) == 0) ||
          queue_.front().ticket->done.IsSet()))
    PopFront();
  Ticket ticket = std::make_shared<FileJob>();
  auto make = [ticket, file = std::move(file), data = std::move(data), length] {
    ticket->error = platform::WriteDetached(file, data->bytes.get(), length, &ticket->created);
    // Set comes last, so whoever waited on the latch reads the final error and created.
    ticket->done.Set();
  };
  try {
    // Both keys are made at 0 before push_back, and the counts rise only after it, so a failure
    // leaves no count raised.
    size_t& atPath = paths_[relative];
    size_t& inFolder = folders_[folder];
    queue_.push_back({ticket, relative, folder, length});
    ++atPath;
    ++inFolder;
    queuedBytes_ += length;
  } catch (const std::exception&) {
    // No room to queue it: made here (the names counted at 0 are dropped).
    if (auto path = paths_.find(relative); path != paths_.end() && path->second == 0)
      paths_.erase(path);
    if (auto in = folders_.find(folder); in != folders_.end() && in->second == 0)
      folders_.erase(in);
    make();
    return ticket;
  }
  bool start = false;
  try {
    std::lock_guard<std::mutex> lock(lanes_->mutex);
    Lanes::Lane& lane = lanes_->byFolder[folder];
    // Copied, not moved, so the handler below can still run make.
    lane.jobs.push_back(make);
    start = !lane.running;
    lane.running = true;
  } catch (const std::exception&) {
    make();  // queued but not given to a worker: made here
    return ticket;
  }
  if (start) {
    // The worker shares ownership: after the last job sets its latch, Run locks the mutex once
    // more, when the FileWriters may be gone.
    std::shared_ptr<Lanes> lanes = lanes_;
    if (!workers_->Submit([lanes, folder] { Lanes::Run(lanes, folder); }, false))
      Lanes::Run(lanes_, folder);  // no worker took it: made here
  }
  return ticket;
}

}  // namespace kolvane
