// An event handler whose events are plain std::function members: a test sets the ones it
// wants to watch or answer, the others do nothing.
#pragma once

#include <functional>

#include "kolvane/events.h"

namespace kolvane::testing {

// Each override hands its arguments by reference to the member of the matching name, so what a
// handler writes to cancel, a name, a date or a data buffer reaches the code that raised the
// event. The member is tested first because calling an empty std::function throws
// std::bad_function_call; with none set, these arguments keep the values the caller gave them.
struct FunctionEvents : KolvaneEvents {
  std::function<void(const Text&, int32_t, int32_t&)> onStatus;
  std::function<void(const Text&, int32_t, const Text&, int32_t&, int32_t)> onDataIn;
  std::function<void(const Text&, Text&, int32_t&)> onGetData;
  std::function<void(Text&, Date&, int32_t&, int32_t&)> onUnzipPreprocessFile;
  std::function<void(Text&, Date&, int32_t&, Text&, int32_t&)> onZipPreprocessFile;
  std::function<void(const Text&, int32_t, int32_t&)> onOverallStatus;

  void Status(const Text& filename, int32_t progress, int32_t& cancel) override {
    if (onStatus) onStatus(filename, progress, cancel);
  }
  void DataIn(const Text& filename, int32_t position, const Text& data, int32_t& cancel,
              int32_t endOfData) override {
    if (onDataIn) onDataIn(filename, position, data, cancel, endOfData);
  }
  // Without onGetData, data and endOfFile come back untouched, so a test that has to supply
  // content must set that member and end the input through endOfFile itself.
  void GetData(const Text& filename, Text& data, int32_t& endOfFile) override {
    if (onGetData) onGetData(filename, data, endOfFile);
  }
  void UnzipPreprocessFile(Text& filename, Date& date, int32_t& attributes,
                           int32_t& cancel) override {
    if (onUnzipPreprocessFile) onUnzipPreprocessFile(filename, date, attributes, cancel);
  }
  void ZipPreprocessFile(Text& filename, Date& date, int32_t& attributes, Text& comment,
                         int32_t& cancel) override {
    if (onZipPreprocessFile) onZipPreprocessFile(filename, date, attributes, comment, cancel);
  }
  void OverallStatus(const Text& currentfile, int32_t progress, int32_t& cancel) override {
    if (onOverallStatus) onOverallStatus(currentfile, progress, cancel);
  }
};

}  // namespace kolvane::testing
