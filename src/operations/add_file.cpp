// AddFile: turns its argument (a file, a folder, a pattern or a list) into files to add.
#include <algorithm>

#include "archive/codec/worker_pool.h"
#include "control/control_errors.h"
#include "operations/add_operations.h"
#include "operations/session.h"

namespace kolvane {

void AddOperations::RequireSession(const Operation& op) {
  if (!op.session.IsOpen()) RaiseError(ErrorZipNotOpen, TextZipNotOpen);
}

void AddOperations::RaiseWriteError(int systemError) {
  RaiseError(ErrorDeviceIo, TextWriteError, systemError);
}

namespace {

// Files smaller than this are not prepared ahead.
constexpr uint64_t AheadMinimumSize = 32 * 1024;

}  // namespace

AddOperations::AheadScope::AheadScope(const Operation& op, std::vector<PlannedFile> files)
    : op_(op) {
  if (op.settings.threads <= 1 || op.settings.compressAhead != nullptr) return;
  // Files are encoded ahead only by the deflater, whose encodings the writer can take.
  if (op.settings.compressionMethod != static_cast<int32_t>(MethodDeflated)) return;
  // A small file deflates in less time than handing it to a worker and waiting for it takes:
  // the calling thread does those itself.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const PlannedFile& file) { return file.size < AheadMinimumSize; }),
              files.end());
  if (files.size() < 2) return;  // one file spreads its own blocks, if it is large
  // Started only when there is work for them.
  std::shared_ptr<codec::WorkerPool> workers = Workers(op);
  if (!workers) return;
  ahead_ = std::make_unique<CompressAhead>(std::move(workers), std::move(files),
                                           op.settings.compressionLevel);
  op.settings.compressAhead = ahead_.get();
}

AddOperations::AheadScope::~AheadScope() {
  if (ahead_) op_.settings.compressAhead = nullptr;
}

AddOperations::ArgumentItem AddOperations::ReadItem(const Operation& op,
                                                    const std::string& item) {
  ArgumentItem read;
  read.text = TrimWhiteSpace(item);
  read.basePath = op.settings.basePath;
  read.storeLinks = op.settings.storeLinks;
  if (read.text.empty()) return read;
  read.resolved = ResolveAddArgument(read.text, read.basePath, platform::IsFolder);
  if (read.resolved.isPattern) {
    read.walk = std::make_unique<PatternWalk>(read.resolved.folderPart, read.resolved.mask,
                                              op.settings.processSubfolders, read.storeLinks);
  } else {
    platform::FoundFile info;
    if (platform::GetFileInfo(read.resolved.path, &info) && !info.isFolder)
      read.namedSize = info.size;
  }
  return read;
}

int32_t AddOperations::AddItem(const Operation& op, const ArgumentItem& item,
                               const std::string& comment) {
  if (item.text.empty()) return 0;
  if (!item.walk) return AddOneFile(op, item.resolved.path, item.resolved.basePrefixLength, comment);
  // Each match is added by its own path as found: a name holding ';', '*' or spaces is never
  // parsed again as an argument.
  return item.walk->Replay(op.settings.processSubfolders,
                           [&](const std::string& file, const platform::FoundFile&) {
                             return AddOneFile(op, file, item.resolved.basePrefixLength, comment);
                           });
}

int32_t AddOperations::AddArgument(const Operation& op, const std::string& argument,
                                   const std::string& comment) {
  Progress::Scope scope(op.progress);
  RequireSession(op);
  std::string path = TrimWhiteSpace(argument);
  if (path.empty()) return 0;
  const bool isList = path.find(';') != std::string::npos;
  if (!isList) {
    ResolvedArgument resolved = ResolveAddArgument(path, op.settings.basePath, platform::IsFolder);
    if (!resolved.isPattern)  // a single file sets its own total
      return AddOneFile(op, resolved.path, resolved.basePrefixLength, comment);
  }

  // A list's or a pattern's files are found once, by one walk of each folder, before any is
  // added: the outermost call's total is the sum of their sizes, and with workers they are
  // encoded ahead in the order they are added.
  std::vector<ArgumentItem> items;
  if (isList) {
    for (const std::string& item : SplitAddList(path)) items.push_back(ReadItem(op, item));
  } else {
    items.push_back(ReadItem(op, path));
  }
  std::vector<PlannedFile> planned;
  if (scope.isTopLevel()) {
    uint64_t total = 0;
    for (const ArgumentItem& item : items) {
      if (!item.walk) {
        total += item.namedSize;
        if (item.namedSize != 0) planned.push_back({item.resolved.path, item.namedSize});
        continue;
      }
      for (const PatternWalk::Step& step : item.walk->Steps()) {
        if (step.kind != PatternWalk::Step::File) continue;
        total += step.info.size;
        planned.push_back({step.path, step.info.size});
      }
    }
    op.progress.Start(total);
  }
  if (op.settings.threads <= 1) planned.clear();
  AheadScope ahead(op, std::move(planned));

  for (ArgumentItem& item : items) {
    RequireSession(op);  // a handler may have closed the archive while the item before was added
    // An item that a handler's change of BasePath or StoreLinks reads otherwise is read again.
    if (item.basePath != op.settings.basePath || item.storeLinks != op.settings.storeLinks)
      item = ReadItem(op, item.text);
    if (int32_t result = AddItem(op, item, comment); result != 0) return result;
  }
  return 0;
}

}  // namespace kolvane
