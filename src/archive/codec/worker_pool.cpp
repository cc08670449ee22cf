/*
 * Runs queued tasks on a fixed set of threads, with a latch for waiting on a single result. Submit
 * and SubmitAll push under the mutex that Work pops under, and the condition variable wakes idle
 * workers. Destruction sets the stop flag and joins the threads, which first drain both queues.
 */
#include "archive/codec/worker_pool.h"

#include <exception>
#include <iterator>

namespace kolvane::codec {

WorkerPool::WorkerPool(unsigned threads) {
  try {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer workers than asked: the ones started serve.
  }
}

WorkerPool::~WorkerPool() {
  {
    // Setting the flag under the mutex keeps a worker from missing it between testing its wait
    // condition and falling asleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool WorkerPool::Submit(std::function<void()> task, bool urgent) {
  if (workers_.empty()) return false;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    (urgent ? urgent_ : later_).push_back(std::move(task));
  } catch (const std::exception&) {
    return false;
  }
  wake_.notify_one();
  return true;
}

bool WorkerPool::SubmitAll(std::vector<std::function<void()>> tasks) {
  if (workers_.empty()) return false;
  if (tasks.empty()) return true;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    later_.insert(later_.end(), std::make_move_iterator(tasks.begin()),
                  std::make_move_iterator(tasks.end()));
  } catch (const std::exception&) {
    return false;
  }
  wake_.notify_all();
  return true;
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !urgent_.empty() || !later_.empty(); });
      std::deque<std::function<void()>>& queue = !urgent_.empty() ? urgent_ : later_;
      if (queue.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue.front());
      queue.pop_front();
    }
    // Run with the mutex released, so other workers can take tasks meanwhile. An exception leaving
    // the task would end the process.
    task();
  }
}

void TaskLatch::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void TaskLatch::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition also covers a Set that came before the wait, and spurious wake-ups.
  changed_.wait(lock, [this] { return set_; });
}

bool TaskLatch::IsSet() {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

}  // namespace kolvane::codec
