// The typed view of the event interface _DKolvaneEvents for C++ hosts. A handler overrides
// what it wants; by-reference parameters are the control's variables, which the handler may
// change. Dispatch-based handlers (script hosts) are adapted to this interface by the
// automation layer.
#pragma once

#include <cstdint>
#include <string>

#include "kolvane/types.h"

namespace kolvane {

// DISPIDs of _DKolvaneEvents.
namespace eventid {
inline constexpr int32_t Status = 1, DataIn = 2, GetData = 3, UnzipPreprocessFile = 4,
                         ZipPreprocessFile = 5, OverallStatus = 6;
}  // namespace eventid

// A block that GetData hands over: text, or the bytes of a byte array (NULs included).
struct DataBlock {
  Text text;
  std::string bytes;
  bool isBytes = false;
};

class KolvaneEvents {
 public:
  virtual ~KolvaneEvents() = default;
  // DISPID 1
  virtual void Status(const Text& filename, int32_t progress, int32_t& cancel) {
    (void)filename, (void)progress, (void)cancel;
  }
  // DISPID 2. uncompressedData is the block's text up to its first NUL.
  virtual void DataIn(const Text& filename, int32_t position, const Text& uncompressedData,
                      int32_t& cancel, int32_t endOfData) {
    (void)filename, (void)position, (void)uncompressedData, (void)cancel, (void)endOfData;
  }
  // DISPID 3. dataToCompress arrives empty; what the handler leaves in it, up to its first
  // NUL, is the next block (empty: a block of no bytes).
  virtual void GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) {
    (void)filename, (void)dataToCompress, (void)endOfFile;
  }
  // GetData as the control fires it: a handler that can hand over bytes overrides this one;
  // by default the block is GetData's text.
  virtual void GetDataBlock(const Text& filename, DataBlock& block, int32_t& endOfFile) {
    GetData(filename, block.text, endOfFile);
    block.isBytes = false;
  }
  // DISPID 4
  virtual void UnzipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                   int32_t& cancel) {
    (void)filename, (void)fileDate, (void)fileAttrib, (void)cancel;
  }
  // DISPID 5
  virtual void ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                 Text& fileComment, int32_t& cancel) {
    (void)filename, (void)fileDate, (void)fileAttrib, (void)fileComment, (void)cancel;
  }
  // DISPID 6
  virtual void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) {
    (void)currentfile, (void)progress, (void)cancel;
  }
};

}  // namespace kolvane
