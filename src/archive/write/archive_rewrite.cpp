/*
 * Prepares an archive for rewriting step by step; an early return leaves `opened` at its initial
 * IoError.
 */
#include "archive/write/archive_rewrite.h"

#include "platform/platform.h"

namespace kolvane {

ArchiveRewrite::ArchiveRewrite(const std::string& path) : output(path) {
  if (!output.IsOpen()) {
    systemError = output.SystemError();
    return;
  }
  old.stream = platform::OpenSharedRead(path);
  if (old.stream == nullptr) {
    systemError = platform::LastErrorNumber();
    return;
  }
  // Even an IoError from the layout becomes BadArchive, as no systemError is recorded here.
  opened = ReadArchiveLayout(old.stream, &layout) == Ok ? Ok : BadArchive;
}

}  // namespace kolvane
