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

void AddOperations::RaiseWriteError() { RaiseError(ErrorDeviceIo, TextWriteError); }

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

void AddOperations::ListFiles(const Operation& op, const std::string& argument,
                              std::vector<PlannedFile>* files) {
  std::string trimmed = TrimWhiteSpace(argument);
  if (trimmed.empty()) return;
  if (trimmed.find(';') != std::string::npos) {
    for (const std::string& item : SplitAddList(trimmed)) ListFiles(op, item, files);
    return;
  }
  ResolvedArgument resolved = ResolveAddArgument(trimmed, op.settings.basePath, platform::IsFolder);
  if (!resolved.isPattern) {
    platform::FoundFile info;
    if (platform::GetFileInfo(resolved.path, &info) && !info.isFolder)
      files->push_back({resolved.path, info.size});
    return;
  }
  WalkPattern(
      resolved.folderPart, resolved.mask, op.settings.processSubfolders,
      [files](const std::string& path, const platform::FoundFile& file) {
        files->push_back({path, file.size});
        return 0;
      },
      op.settings.storeLinks);
}

int32_t AddOperations::AddArgument(const Operation& op, const std::string& argument,
                                   const std::string& comment) {
  Progress::Scope scope(op.progress);
  RequireSession(op);
  std::string path = TrimWhiteSpace(argument);
  if (path.empty()) return 0;
  const bool isList = path.find(';') != std::string::npos;
  ResolvedArgument resolved{};
  if (!isList) resolved = ResolveAddArgument(path, op.settings.basePath, platform::IsFolder);

  // The outermost call lists a list's or a pattern's files once: their sizes add up to the
  // overall total, and with workers they are encoded ahead. A single file sets its own total.
  std::vector<PlannedFile> files;
  if (scope.isTopLevel() && (isList || resolved.isPattern)) {
    ListFiles(op, path, &files);
    uint64_t total = 0;
    for (const PlannedFile& file : files) total += file.size;
    op.progress.Start(total);
  }
  if (op.settings.threads <= 1) files.clear();
  AheadScope ahead(op, std::move(files));

  if (isList) {
    for (const std::string& item : SplitAddList(path))
      if (int32_t result = AddArgument(op, item, comment); result != 0) return result;
    return 0;
  }

  if (!resolved.isPattern) return AddOneFile(op, resolved.path, resolved.basePrefixLength, comment);

  // Each match is added by its own path as found: a name holding ';', '*' or spaces is never
  // parsed again as an argument.
  return WalkPattern(
      resolved.folderPart, resolved.mask, op.settings.processSubfolders,
      [&](const std::string& file, const platform::FoundFile&) {
        return AddOneFile(op, file, resolved.basePrefixLength, comment);
      },
      op.settings.storeLinks);
}

}  // namespace kolvane
