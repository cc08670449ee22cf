#include "operations/test_ahead.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "archive/aes/aes_format.h"
#include "archive/method_support.h"
#include "archive/read/archive_reader.h"
#include "archive/zip_format.h"
#include "operations/entry_blocks.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// Entries claimed at once by a worker: enough that claiming and marking cost little beside
// a run of tiny entries, few enough that the workers share a run of large ones.
constexpr uint64_t RunLength = 32;

}  // namespace

struct TestAhead::Shared {
  // The walk's reader's figures and a share of its directory, without its stream: the
  // records are taken from here, so that the walk's reader may be closed at any time.
  ArchiveReader model;
  std::string path;
  platform::FolderIdentity identity;
  uint64_t count = 0;
  uint64_t runs = 0;
  std::unique_ptr<unsigned char[]> intact;    // per entry: 1 when it read back intact
  std::unique_ptr<std::atomic<int>[]> ready;  // per run: 1 once its marks are set
  std::atomic<uint64_t> nextRun{0};
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<codec::TaskLatch>> finished;  // one per worker task

  // An opening of the walk's file, checked to be that file (one put in its place is never
  // read); null when it cannot be had.
  ArchiveReader* OpenReader() const {
    return OpenEntryReaderOnSameFile(model, path, identity);
  }

  // Whether entry `number` reads back intact, as the walk would judge it reading it itself:
  // every byte delivered, as many as its size, and the CRC-32 equal. Entries that need a
  // password, or that the walk refuses or treats as folders, are left to the walk.
  bool ReadsBackIntact(ArchiveReader* reader, uint64_t number, char* buffer) const {
    EntryLocation location;
    if (!GetEntryLocation(&model, number, &location) || GoToEntryAt(reader, location) != Ok)
      return false;
    const EntryInfo& info = reader->currentInfo;
    if ((info.flags & FlagEncrypted) != 0 || info.compressionMethod == aes::MethodAes ||
        (info.externalAttributes & 0x10) != 0 ||
        (info.versionNeeded & 0xff) > zipformat::HighestVersionRead ||
        !MethodRefusal(info.compressionMethod).empty())
      return false;
    if (OpenCurrentEntry(reader, "") != Ok) return false;
    uint64_t delivered = 0;
    int32_t read = 0;
    while ((read = ReadCurrentEntry(reader, buffer, EntryBlocks::ChunkSize)) > 0) {
      delivered += static_cast<uint32_t>(read);
      if (stop.load(std::memory_order_relaxed)) break;
    }
    const ArchiveResult closed = CloseCurrentEntry(reader);
    return read == 0 && closed == Ok && delivered == info.uncompressedSize;
  }

  // A worker's task: runs claimed one after another until none is left.
  void Work(codec::TaskLatch* done) {
    ArchiveReader* reader = OpenReader();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[EntryBlocks::ChunkSize]);
    for (;;) {
      const uint64_t run = nextRun.fetch_add(1, std::memory_order_relaxed);
      if (run >= runs || stop.load(std::memory_order_relaxed)) break;
      const uint64_t end = std::min(count, (run + 1) * RunLength);
      for (uint64_t number = run * RunLength; number < end; ++number) {
        bool good = false;
        if (reader != nullptr && buffer && !stop.load(std::memory_order_relaxed)) {
          try {
            good = ReadsBackIntact(reader, number, buffer.get());
          } catch (const std::exception&) {
            good = false;
          }
        }
        intact[number] = good ? 1 : 0;
      }
      ready[run].store(1, std::memory_order_release);
      ready[run].notify_all();
    }
    if (reader != nullptr) ArchiveReader::Close(reader);
    done->Set();
  }
};

TestAhead::TestAhead(std::shared_ptr<codec::WorkerPool> workers, ArchiveReader* reader,
                     const std::string& path, uint64_t count)
    : reader_(reader), serial_(reader != nullptr ? reader->serial : 0) {
  if (!workers || workers->Threads() == 0 || reader == nullptr || count == 0 ||
      !reader->indexOwner || !PrepareSharedLocations(reader))
    return;
  try {
    auto shared = std::make_shared<Shared>();
    shared->model.index = reader->index;
    shared->model.indexOwner = reader->indexOwner;
    shared->model.globalInfo = reader->globalInfo;
    shared->model.prefixLength = reader->prefixLength;
    shared->model.endRecordPosition = reader->endRecordPosition;
    shared->model.directorySize = reader->directorySize;
    shared->model.directoryOffset = reader->directoryOffset;
    shared->path = path;
    if (!platform::GetStreamIdentity(reader->archiveFile, &shared->identity)) return;
    shared->count = count;
    shared->runs = (count + RunLength - 1) / RunLength;
    shared->intact.reset(new unsigned char[count]());
    shared->ready.reset(new std::atomic<int>[shared->runs]());
    std::vector<std::function<void()>> tasks;
    for (unsigned i = 0; i < workers->Threads(); ++i) {
      shared->finished.push_back(std::make_unique<codec::TaskLatch>());
      codec::TaskLatch* done = shared->finished.back().get();
      tasks.push_back([shared, done] { shared->Work(done); });
    }
    if (!workers->SubmitAll(std::move(tasks))) return;
    shared_ = std::move(shared);
    running_ = true;
  } catch (const std::exception&) {
    // No memory to plan: the walk reads every entry itself.
  }
}

TestAhead::~TestAhead() {
  if (!running_) return;
  shared_->stop = true;
  for (const std::unique_ptr<codec::TaskLatch>& done : shared_->finished) done->Wait();
}

bool TestAhead::Intact(const ArchiveReader* liveReader, uint64_t index) {
  if (!running_ || liveReader != reader_ || liveReader->serial != serial_ ||
      index >= shared_->count)
    return false;
  std::atomic<int>& ready = shared_->ready[index / RunLength];
  // A run of tiny entries takes a worker microseconds: a few yields usually see it done,
  // and sleeping on it costs more than that.
  for (int spin = 0; spin < 64 && ready.load(std::memory_order_acquire) == 0; ++spin)
    std::this_thread::yield();
  while (ready.load(std::memory_order_acquire) == 0) ready.wait(0, std::memory_order_acquire);
  return shared_->intact[index] != 0;
}

}  // namespace kolvane
