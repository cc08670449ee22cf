#include "operations/decode_ahead.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>

#include "archive/aes/aes_format.h"
#include "archive/read/archive_reader.h"
#include "operations/entry_blocks.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr size_t ItemsPerWorker = 16;
constexpr uint64_t BytesPerWorker = uint64_t{1} << 20;
constexpr uint64_t MaxBytesAhead = uint64_t{8} << 20;

}  // namespace

// The workers' readers: each an opening of the walk's file of its own, checked to be the
// same file as the walk's (a file put in its place since is never read), kept for the next
// entry.
struct DecodeAhead::Streams {
  std::mutex mutex;
  std::vector<ArchiveReader*> idle;
  std::string path;
  ArchiveReader model;  // the walk's reader's figures, without its stream or directory
  platform::FolderIdentity identity;
  bool usable = false;  // the walk's file could be identified

  ~Streams() {
    for (ArchiveReader* reader : idle) ArchiveReader::Close(reader);
  }

  ArchiveReader* Acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        ArchiveReader* reader = idle.back();
        idle.pop_back();
        return reader;
      }
    }
    return OpenEntryReaderOnSameFile(model, path, identity);
  }

  void Release(ArchiveReader* reader) {
    try {
      std::lock_guard<std::mutex> lock(mutex);
      idle.push_back(reader);
    } catch (const std::exception&) {
      ArchiveReader::Close(reader);
    }
  }
};

struct DecodeAhead::Item {
  EntryLocation location;
  uint64_t size = 0;
  std::atomic<bool> unwanted{false};
  codec::TaskLatch done;
  // Room for the decoded bytes, when kept: taken on the calling thread, so that every
  // entry's bytes come from one heap however many workers fill them. Heaps a worker thread
  // allocates from would each keep its own high-water mark of freed buffers, and together
  // hold several times what is ever in use at once.
  std::unique_ptr<char[]> room;
  std::shared_ptr<const DecodedEntry> decoded;  // set before done, when read back intact
};

namespace {

// Reads the entry at `location` to its end as the calling thread would (reads of
// EntryBlocks::ChunkSize); true when it read back intact, every byte with its CRC-32.
// `room`: `size` bytes for them when they are kept (moved into `decoded`), else null.
bool ReadBack(ArchiveReader* reader, const EntryLocation& location, uint64_t size,
              std::unique_ptr<char[]> room, const std::atomic<bool>& unwanted,
              DecodedEntry* decoded) {
  const bool keep = room != nullptr;
  if (GoToEntryAt(reader, location) != Ok) return false;
  const EntryInfo& info = reader->currentInfo;
  // Encrypted data depends on the password a handler may still change; an empty entry
  // costs nothing to read where it is used.
  if (info.uncompressedSize != size || size == 0 || (info.flags & FlagEncrypted) != 0 ||
      info.compressionMethod == aes::MethodAes || (keep && size > DecodeAhead::EntryLimit))
    return false;
  if (OpenCurrentEntry(reader, "") != Ok) return false;
  std::unique_ptr<char[]> scratch;
  char* bytes = nullptr;
  if (keep) {
    // Exactly its size: a read never asks for more than is left of it, which is what a read
    // of a whole chunk gets anyway (the reads stay the calling thread's).
    decoded->bytes = std::move(room);
    bytes = decoded->bytes.get();
  } else {
    scratch.reset(new (std::nothrow) char[EntryBlocks::ChunkSize]);
    bytes = scratch.get();
  }
  uint64_t delivered = 0;
  int32_t read = 0;
  bool complete = bytes != nullptr;
  try {
    decoded->reads.reserve(static_cast<size_t>(size / EntryBlocks::ChunkSize + 1));
    while (complete) {
      if (unwanted) {
        complete = false;
        break;
      }
      const uint32_t ask = keep ? static_cast<uint32_t>(std::min<uint64_t>(
                                      EntryBlocks::ChunkSize, size - delivered))
                                : EntryBlocks::ChunkSize;
      read = ReadCurrentEntry(reader, keep ? bytes + delivered : bytes, ask);
      if (read <= 0) break;
      delivered += static_cast<uint32_t>(read);
      if (delivered > size) complete = false;  // more than its size: the caller judges it
      else decoded->reads.push_back(static_cast<uint32_t>(read));
    }
  } catch (const std::exception&) {
    complete = false;
  }
  const ArchiveResult closed = CloseCurrentEntry(reader);
  return complete && read == 0 && closed == Ok && delivered == size;
}

}  // namespace

DecodeAhead::DecodeAhead(std::shared_ptr<codec::WorkerPool> workers, ArchiveReader* reader,
                         const std::string& path, std::vector<PlannedEntry> entries,
                         bool keepBytes)
    : workers_(std::move(workers)),
      reader_(reader),
      serial_(reader != nullptr ? reader->serial : 0),
      streams_(std::make_shared<Streams>()),
      entries_(std::move(entries)),
      keepBytes_(keepBytes),
      maxItems_(ItemsPerWorker * std::max(1u, workers_ ? workers_->Threads() : 1u)),
      maxBytes_(std::min(MaxBytesAhead,
                         BytesPerWorker * std::max(1u, workers_ ? workers_->Threads() : 1u))),
      abandoned_(std::make_shared<std::atomic<bool>>(false)) {
  for (size_t i = 0; i < entries_.size(); ++i) position_.emplace(entries_[i].index, i);
  streams_->path = path;
  if (reader_ != nullptr) {
    streams_->model.globalInfo = reader_->globalInfo;
    streams_->model.prefixLength = reader_->prefixLength;
    streams_->model.endRecordPosition = reader_->endRecordPosition;
    streams_->model.directorySize = reader_->directorySize;
    streams_->model.directoryOffset = reader_->directoryOffset;
    streams_->usable = platform::GetStreamIdentity(reader_->archiveFile, &streams_->identity);
  }
  if (workers_ && streams_->usable) Refill();
}

DecodeAhead::~DecodeAhead() {
  *abandoned_ = true;
  for (const std::shared_ptr<Item>& item : window_) {
    item->unwanted = true;
    item->done.Wait();
  }
}

void DecodeAhead::Refill() {
  if (window_.size() > maxItems_ / 2) return;
  const size_t firstNew = window_.size();
  std::vector<std::function<void()>> tasks;
  std::vector<std::shared_ptr<Item>> added;
  try {
    while (cursor_ + window_.size() < entries_.size() && window_.size() < maxItems_) {
      const PlannedEntry& next = entries_[cursor_ + window_.size()];
      const bool held = next.size > 0 && (!keepBytes_ || next.size <= EntryLimit);
      const uint64_t counted = keepBytes_ && held ? next.size : 0;
      if (!window_.empty() && windowBytes_ + counted > maxBytes_) break;
      auto item = std::make_shared<Item>();
      item->size = next.size;
      window_.push_back(item);
      windowBytes_ += counted;
      if (held && keepBytes_)
        item->room.reset(new (std::nothrow) char[static_cast<size_t>(next.size)]);
      if (!held || (keepBytes_ && !item->room) ||
          !GetEntryLocation(reader_, static_cast<uint64_t>(next.index),
                                     &item->location)) {
        item->done.Set();  // read where it is used
        continue;
      }
      added.push_back(item);
      std::shared_ptr<Streams> streams = streams_;
      std::shared_ptr<std::atomic<bool>> abandoned = abandoned_;
      tasks.push_back([item, streams, abandoned] {
        if (!*abandoned && !item->unwanted) {
          if (ArchiveReader* reader = streams->Acquire()) {
            auto decoded = std::make_shared<DecodedEntry>();
            if (ReadBack(reader, item->location, item->size, std::move(item->room),
                         item->unwanted, decoded.get()))
              item->decoded = std::move(decoded);
            streams->Release(reader);
          }
        }
        item->done.Set();
      });
    }
  } catch (const std::exception&) {
    // Nothing was queued: the entries added here are read where they are used.
    for (size_t i = firstNew; i < window_.size(); ++i) window_[i]->done.Set();
    return;
  }
  if (!workers_->SubmitAll(std::move(tasks)))
    for (const std::shared_ptr<Item>& item : added) item->done.Set();  // read where used
}

void DecodeAhead::PopFront(bool unwanted) {
  const std::shared_ptr<Item>& front = window_.front();
  if (unwanted) front->unwanted = true;
  if (keepBytes_ && front->size <= EntryLimit) windowBytes_ -= front->size;
  window_.pop_front();
  ++cursor_;
}

std::shared_ptr<const DecodedEntry> DecodeAhead::Take(ArchiveReader* liveReader,
                                                      int32_t index) {
  if (!workers_ || !streams_->usable || liveReader == nullptr || liveReader != reader_ ||
      liveReader->serial != serial_)
    return nullptr;
  const auto found = position_.find(index);
  if (found == position_.end() || found->second < cursor_) return nullptr;
  while (cursor_ < found->second && !window_.empty()) PopFront(true);
  if (window_.empty()) cursor_ = found->second;
  Refill();
  if (window_.empty()) return nullptr;
  std::shared_ptr<Item> item = window_.front();
  PopFront(false);
  Refill();  // the workers go on with the next entries while this one is used
  item->done.Wait();
  return item->decoded;
}

}  // namespace kolvane
