// Lets a dispatch-based sink (a script host's handler object) receive the control's events:
// each typed event becomes one Invoke(event DISPID, arguments) on the sink, with
// by-reference variants for the by-reference parameters, whose values are read back after
// the call. A sink's failure is ignored.
#pragma once

#include <memory>

#include "kolvane/dispatch.h"
#include "kolvane/events.h"

namespace kolvane {

class DispatchEventSink : public KolvaneEvents {
 public:
  explicit DispatchEventSink(std::shared_ptr<Dispatch> sink) : sink_(std::move(sink)) {}

  void Status(const Text& filename, int32_t progress, int32_t& cancel) override;
  void DataIn(const Text& filename, int32_t position, const Text& uncompressedData,
              int32_t& cancel, int32_t endOfData) override;
  void GetData(const Text& filename, Text& dataToCompress, int32_t& endOfFile) override;
  void GetDataBlock(const Text& filename, DataBlock& block, int32_t& endOfFile) override;
  void UnzipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                           int32_t& cancel) override;
  void ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                         Text& fileComment, int32_t& cancel) override;
  void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) override;

 private:
  void Fire(DispId event, std::span<Variant> arguments);
  std::shared_ptr<Dispatch> sink_;
};

}  // namespace kolvane
