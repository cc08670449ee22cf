#include "operations/compress_ahead.h"

#include <cstdio>
#include <new>

#include "platform/platform.h"

namespace kolvane {

namespace {

// Files ahead at most, per worker thread.
constexpr size_t ItemsPerWorker = 16;

struct StreamCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};

// The whole file, if it holds at most `limit` bytes; null otherwise or when unreadable.
std::unique_ptr<unsigned char[]> ReadWhole(const std::string& path, uint64_t size,
                                           size_t limit, size_t* length) {
  if (size > limit) return nullptr;
  std::unique_ptr<FILE, StreamCloser> file(platform::OpenRead(path));
  if (!file) return nullptr;
  setvbuf(file.get(), nullptr, _IONBF, 0);
  // One byte more than expected shows a file that has grown since it was listed.
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size + 1]);
  if (!bytes) return nullptr;
  *length = fread(bytes.get(), 1, size + 1, file.get());
  if (*length > size || ferror(file.get())) return nullptr;
  return bytes;
}

}  // namespace

struct CompressAhead::Item {
  std::string path;
  uint64_t size = 0;
  int level = 6;
  std::atomic<bool> unwanted{false};
  codec::TaskLatch done;
  std::shared_ptr<const codec::PreparedStream> prepared;  // set before done, if made
};

CompressAhead::CompressAhead(std::shared_ptr<codec::WorkerPool> workers,
                             std::vector<PlannedFile> files, int level)
    : workers_(std::move(workers)),
      files_(std::move(files)),
      level_(level),
      abandoned_(std::make_shared<std::atomic<bool>>(false)) {
  for (size_t i = 0; i < files_.size(); ++i) firstIndex_.emplace(files_[i].path, i);
  Refill();
}

CompressAhead::~CompressAhead() {
  *abandoned_ = true;
  for (const std::shared_ptr<Item>& item : window_) item->unwanted = true;
}

std::function<void()> CompressAhead::TaskFor(const std::shared_ptr<Item>& item) const {
  std::shared_ptr<std::atomic<bool>> abandoned = abandoned_;
  return [item, abandoned] {
    if (!*abandoned && !item->unwanted) {
      size_t length = 0;
      std::unique_ptr<unsigned char[]> bytes =
          ReadWhole(item->path, item->size, codec::WholeBufferLimit, &length);
      if (bytes) {
        auto prepared = std::make_shared<codec::PreparedStream>();
        if (codec::PrepareStream(std::move(bytes), length, item->level, prepared.get()))
          item->prepared = std::move(prepared);
      }
    }
    item->done.Set();
  };
}

// Tops the window up once it is half used, so that the workers are woken once per batch.
void CompressAhead::Refill() {
  const size_t maxItems = ItemsPerWorker * workers_->Threads();
  const uint64_t maxBytes = uint64_t{codec::WholeBufferLimit} * workers_->Threads();
  if (window_.size() > maxItems / 2) return;
  std::vector<std::shared_ptr<Item>> added;
  while (cursor_ + window_.size() < files_.size() && window_.size() < maxItems) {
    const PlannedFile& next = files_[cursor_ + window_.size()];
    const uint64_t counted = next.size <= codec::WholeBufferLimit ? next.size : 0;
    if (!window_.empty() && windowBytes_ + counted > maxBytes) break;
    auto item = std::make_shared<Item>();
    item->path = next.path;
    item->size = next.size;
    item->level = level_;
    windowBytes_ += counted;
    window_.push_back(item);
    if (counted > 0 || next.size == 0) {
      added.push_back(item);
    } else {
      item->done.Set();  // too large to prepare whole: its blocks are spread instead
    }
  }
  std::vector<std::function<void()>> tasks;
  try {
    tasks.reserve(added.size());
    for (const std::shared_ptr<Item>& item : added) tasks.push_back(TaskFor(item));
  } catch (const std::exception&) {
    tasks.clear();
  }
  if (!workers_->SubmitAll(std::move(tasks)))
    for (const std::shared_ptr<Item>& item : added) item->done.Set();  // nothing prepared
}

void CompressAhead::DropFront() {
  const std::shared_ptr<Item>& front = window_.front();
  front->unwanted = true;
  if (front->size <= codec::WholeBufferLimit) windowBytes_ -= front->size;
  window_.pop_front();
  ++cursor_;
}

std::shared_ptr<const codec::PreparedStream> CompressAhead::Take(const std::string& path,
                                                                 int level) {
  if (level != level_) {
    // Everything ahead was prepared at the old level: prepare it again at the new one.
    level_ = level;
    for (const std::shared_ptr<Item>& ahead : window_) ahead->unwanted = true;
    window_.clear();
    windowBytes_ = 0;
  }
  auto found = firstIndex_.find(path);
  if (found == firstIndex_.end()) return nullptr;
  size_t index = found->second;
  if (index < cursor_) {  // listed more than once: the next time after the cursor
    index = cursor_;
    while (index < files_.size() && files_[index].path != path) ++index;
    if (index == files_.size()) return nullptr;
  }
  while (cursor_ < index && !window_.empty()) DropFront();
  if (window_.empty()) cursor_ = index;
  Refill();
  if (window_.empty()) return nullptr;
  std::shared_ptr<Item> item = window_.front();
  if (item->size <= codec::WholeBufferLimit) windowBytes_ -= item->size;
  window_.pop_front();
  ++cursor_;
  Refill();  // the workers go on with the next files while this one is used
  item->done.Wait();
  if (item->level != level) return nullptr;
  return item->prepared;
}

}  // namespace kolvane
