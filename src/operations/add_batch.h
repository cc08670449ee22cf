// The entries of one add on an archive open for reading (one top-level AddFile call, or one
// command-line add), gathered one after another in a single temporary archive beside it and
// brought into the archive in one rewrite: one copy of its entries, or one append in place,
// instead of one per file. The archive is the one that adding the files one at a time would
// have left, and whenever a host can look at it (a method called from an event handler), the
// entries gathered so far are brought in first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rewrite_lock.h"

namespace kolvane {

struct ArchiveReader;
class ArchiveWriter;

struct AddBatch {
  std::string archivePath;
  const ArchiveReader* reader = nullptr;  // the session's reader when the first entry began
  bool grow = false;                      // the control's GrowInPlace then
  bool replaceSameName = false;           // and its host rule
  platform::PendingTemp temp;             // the temporary archive
  ArchiveWriter* writer = nullptr;        // writing it; null while there is none
  size_t finished = 0;                    // entries complete in it, its first ones
  uint64_t generation = 0;                // counts the temporary archives, so that a route
                                          // knows whether its own is still there
  bool failed = false;  // bringing entries in failed where no error could be raised
  int failedCause = 0;  // the system's error number behind that failure
};

// Gathered entries are brought in once the temporary archive holds this much, so that the
// disk it takes stays bounded and its offsets stay in 32 bits (as a one-entry archive's).
inline constexpr uint64_t AddBatchLimit = uint64_t{1} << 30;

}  // namespace kolvane
