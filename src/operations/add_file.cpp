// AddFile: turns its argument (a file, a folder, a pattern or a list) into files to add.
#include "archive/codec/worker_pool.h"
#include "control/control_errors.h"
#include "operations/add_operations.h"

namespace kolvane {

int32_t CKolvaneCtrl::AddFile(const Text& filename, const Text& comment) {
  return AddOperations::AddArgument(*this, platform::TextToAnsi(filename),
                                    platform::TextToAnsi(comment));
}

void AddOperations::RequireSession(const CKolvaneCtrl& control) {
  if (control.m_writer == nullptr && control.m_reader == nullptr)
    control.ThrowError(ErrorZipNotOpen, TextZipNotOpen);
}

void AddOperations::RaiseWriteError(const CKolvaneCtrl& control) {
  control.ThrowError(ErrorDeviceIo, TextWriteError);
}

AddOperations::AheadScope::AheadScope(CKolvaneCtrl& control, std::vector<PlannedFile> files)
    : control_(control) {
  std::shared_ptr<codec::WorkerPool> workers = Workers(control);
  if (!workers || control.m_compressAhead != nullptr) return;
  // Files are encoded ahead only by the deflater, whose encodings the writer can take.
  if (control.m_compressionMethod != static_cast<int32_t>(MethodDeflated)) return;
  if (files.size() < 2) return;  // one file spreads its own blocks, if it is large
  ahead_ = std::make_unique<CompressAhead>(std::move(workers), std::move(files),
                                           control.GetCompressionLevel());
  control.m_compressAhead = ahead_.get();
}

AddOperations::AheadScope::~AheadScope() {
  if (ahead_) control_.m_compressAhead = nullptr;
}

namespace {

// The files an argument names, when the call is the outermost and the control has workers.
std::vector<PlannedFile> FilesAhead(const CKolvaneCtrl& control, bool topLevel,
                                    const std::string& argument) {
  std::vector<PlannedFile> files;
  if (topLevel && control.GetThreads() > 1) AddOperations::ListFiles(control, argument, &files);
  return files;
}

}  // namespace

int32_t AddOperations::AddArgument(CKolvaneCtrl& control, const std::string& argument,
                                   const std::string& comment) {
  Progress::Scope scope(*control.m_progress);
  RequireSession(control);
  std::string path = TrimWhiteSpace(argument);
  if (path.empty()) return 0;
  AheadScope ahead(control, FilesAhead(control, scope.isTopLevel(), path));

  if (path.find(';') != std::string::npos) {
    std::vector<std::string> items = SplitAddList(path);
    if (scope.isTopLevel()) {
      uint64_t total = 0;
      for (const std::string& item : items) total += FindTotalSize(control, item);
      control.m_progress->Start(total);
    }
    for (const std::string& item : items)
      if (int32_t result = AddArgument(control, item, comment); result != 0) return result;
    return 0;
  }

  ResolvedArgument resolved = ResolveAddArgument(path, control.m_basePath, platform::IsFolder);
  if (!resolved.isPattern) return AddOneFile(control, resolved.path, resolved.basePrefixLength, comment);

  if (scope.isTopLevel()) {
    control.m_progress->Start(FindTotalSize(control, path));
  }
  // Each match is added by its own path as found: a name holding ';', '*' or spaces is never
  // parsed again as an argument.
  return WalkPattern(
      resolved.folderPart, resolved.mask, control.m_processSubfolders,
      [&](const std::string& file, const platform::FoundFile&) {
        return AddOneFile(control, file, resolved.basePrefixLength, comment);
      },
      control.m_storeLinks);
}

}  // namespace kolvane
