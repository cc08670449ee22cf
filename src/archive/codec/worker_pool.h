// A fixed set of worker threads that run independent tasks (compressing a block, a whole
// entry). Tasks never wait for other tasks, so any number of owners can share one pool;
// each owner waits only for the tasks it submitted, through their latches.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kolvane::codec {

class WorkerPool {
 public:
  // Starts up to `threads` workers (fewer if the system refuses some).
  explicit WorkerPool(unsigned threads);
  // Runs the tasks still queued, then ends the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(workers_.size()); }
  // Queues `task`; urgent tasks run before the others. False when it cannot be queued (no
  // workers, or no memory): the caller then runs it itself.
  bool Submit(std::function<void()> task, bool urgent);
  // Queues several tasks behind the others with one wake-up of the workers (each wake-up
  // costs the caller a switch on a busy machine). False as Submit, with none queued.
  bool SubmitAll(std::vector<std::function<void()>> tasks);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> urgent_, later_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Set once by the task that fills a result, waited for by the result's owner.
class TaskLatch {
 public:
  void Set();
  void Wait();
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace kolvane::codec
