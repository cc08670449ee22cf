// The records that end an archive: the ZIP64 end record and its locator where a figure does
// not fit the end record (or the caller keeps them), then the end record itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane {

struct EndFigures {
  uint64_t entryCount = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;  // as stored (from the archive's start)
  uint32_t commentLength = 0;
  bool keepZip64 = false;  // write the ZIP64 records even when every figure fits
};

// The ZIP64 end record and locator (76 bytes) and the end record's fixed part.
inline constexpr size_t MaxEndRecordsSize = 56 + 20 + 22;

// true when a figure does not fit its end record field (a count of 65,535 is the marker
// itself, so it needs the ZIP64 record too).
bool NeedsZip64End(const EndFigures& figures);

// Fills `out` (room for MaxEndRecordsSize bytes) with the records that go right after the
// central directory, the end record last (its comment follows it). Fields that do not fit
// hold all ones. Their length.
size_t FillEndRecords(const EndFigures& figures, unsigned char* out);

}  // namespace kolvane
