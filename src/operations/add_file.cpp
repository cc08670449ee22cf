// AddFile: turns its argument (a file, a folder, a pattern or a list) into files to add.
#include "archive/codec/worker_pool.h"
#include "control/control_errors.h"
#include "operations/add_operations.h"
#include "operations/session.h"

namespace kolvane {

int32_t CKolvaneCtrl::AddFile(const Text& filename, const Text& comment) {
  return AddOperations::AddArgument(*this, platform::TextToAnsi(filename),
                                    platform::TextToAnsi(comment));
}

void AddOperations::RequireSession(const CKolvaneCtrl& control) {
  if (!control.m_session->IsOpen())
    control.ThrowError(ErrorZipNotOpen, TextZipNotOpen);
}

void AddOperations::RaiseWriteError(const CKolvaneCtrl& control) {
  control.ThrowError(ErrorDeviceIo, TextWriteError);
}

AddOperations::AheadScope::AheadScope(CKolvaneCtrl& control, std::vector<PlannedFile> files)
    : control_(control) {
  std::shared_ptr<codec::WorkerPool> workers = Workers(control);
  if (!workers || control.m_settings->compressAhead != nullptr) return;
  // Files are encoded ahead only by the deflater, whose encodings the writer can take.
  if (control.m_settings->compressionMethod != static_cast<int32_t>(MethodDeflated)) return;
  if (files.size() < 2) return;  // one file spreads its own blocks, if it is large
  ahead_ = std::make_unique<CompressAhead>(std::move(workers), std::move(files),
                                           control.GetCompressionLevel());
  control.m_settings->compressAhead = ahead_.get();
}

AddOperations::AheadScope::~AheadScope() {
  if (ahead_) control_.m_settings->compressAhead = nullptr;
}

void AddOperations::ListFiles(const CKolvaneCtrl& control, const std::string& argument,
                              std::vector<PlannedFile>* files) {
  std::string trimmed = TrimWhiteSpace(argument);
  if (trimmed.empty()) return;
  if (trimmed.find(';') != std::string::npos) {
    for (const std::string& item : SplitAddList(trimmed)) ListFiles(control, item, files);
    return;
  }
  ResolvedArgument resolved = ResolveAddArgument(trimmed, control.m_settings->basePath, platform::IsFolder);
  if (!resolved.isPattern) {
    platform::FoundFile info;
    if (platform::GetFileInfo(resolved.path, &info) && !info.isFolder)
      files->push_back({resolved.path, info.size});
    return;
  }
  WalkPattern(resolved.folderPart, resolved.mask, control.m_settings->processSubfolders,
              [files](const std::string& path, const platform::FoundFile& file) {
                files->push_back({path, file.size});
                return 0;
              },
              control.m_settings->storeLinks);
}

int32_t AddOperations::AddArgument(CKolvaneCtrl& control, const std::string& argument,
                                   const std::string& comment) {
  Progress::Scope scope(*control.m_progress);
  RequireSession(control);
  std::string path = TrimWhiteSpace(argument);
  if (path.empty()) return 0;
  const bool isList = path.find(';') != std::string::npos;
  ResolvedArgument resolved{};
  if (!isList) resolved = ResolveAddArgument(path, control.m_settings->basePath, platform::IsFolder);

  // The outermost call lists a list's or a pattern's files once: their sizes add up to the
  // overall total, and with workers they are encoded ahead. A single file sets its own total.
  std::vector<PlannedFile> files;
  if (scope.isTopLevel() && (isList || resolved.isPattern)) {
    ListFiles(control, path, &files);
    uint64_t total = 0;
    for (const PlannedFile& file : files) total += file.size;
    control.m_progress->Start(total);
  }
  if (control.GetThreads() <= 1) files.clear();
  AheadScope ahead(control, std::move(files));

  if (isList) {
    for (const std::string& item : SplitAddList(path))
      if (int32_t result = AddArgument(control, item, comment); result != 0) return result;
    return 0;
  }

  if (!resolved.isPattern) return AddOneFile(control, resolved.path, resolved.basePrefixLength, comment);

  // Each match is added by its own path as found: a name holding ';', '*' or spaces is never
  // parsed again as an argument.
  return WalkPattern(
      resolved.folderPart, resolved.mask, control.m_settings->processSubfolders,
      [&](const std::string& file, const platform::FoundFile&) {
        return AddOneFile(control, file, resolved.basePrefixLength, comment);
      },
      control.m_settings->storeLinks);
}

}  // namespace kolvane
