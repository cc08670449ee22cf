// Reaches the control's private helpers from the tests: event firing, the session and the
// overall progress.
#pragma once

#include <string>

#include "control/event_hub.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/operation.h"
#include "operations/progress.h"
#include "operations/session.h"

namespace kolvane {

// Forwards static calls to the event hub, error raising, operation context, session and progress
// of a CKolvaneCtrl, so a test can trigger one internal step without running a whole archive
// operation. Arguments taken by non-const reference go straight on to the hub, so whatever it
// writes there is visible to the test. The session and progress accessors lend the control's own
// objects, so the control must outlive the references.
struct ControlTestAccess {
  static void FireStatus(CKolvaneCtrl& c, const std::string& name, int32_t progress,
                         int32_t& cancel) {
    c.m_events->FireStatus(name, progress, cancel);
  }
  static void FireOverallStatus(CKolvaneCtrl& c, const std::string& name, int32_t progress,
                                int32_t& cancel) {
    c.m_events->FireOverallStatus(name, progress, cancel);
  }
  static void FireDataIn(CKolvaneCtrl& c, const std::string& name, int32_t position,
                         const std::string& block, int32_t& cancel, int32_t endOfData) {
    // Data pointer and length travel separately, so a block with NUL bytes inside keeps its full
    // size; the length is narrowed to 32 bits.
    c.m_events->FireDataIn(name, position, block.data(), static_cast<uint32_t>(block.size()), cancel,
                 endOfData);
  }
  static void FireGetData(CKolvaneCtrl& c, const std::string& name, std::string& data,
                          int32_t& endOfFile) {
    c.m_events->FireGetData(name, data, endOfFile);
  }
  static void FireUnzipPreprocessFile(CKolvaneCtrl& c, std::string& name, Date& date,
                                      int32_t& attributes, int32_t& cancel) {
    c.m_events->FireUnzipPreprocessFile(name, date, attributes, cancel);
  }
  static void FireZipPreprocessFile(CKolvaneCtrl& c, std::string& name, Date& date,
                                    int32_t& attributes, std::string& comment,
                                    int32_t& cancel) {
    c.m_events->FireZipPreprocessFile(name, date, attributes, comment, cancel);
  }
  static void ThrowError(const CKolvaneCtrl& c, Scode code, const char* description) {
    c.ThrowError(code, description);
  }

  // Const on both sides: tests can inspect the session here but not change it.
  static const Session& SessionOf(const CKolvaneCtrl& c) { return *c.m_session; }
  // The session, progress, events and settings, for calling an operation itself.
  static Operation OperationOf(CKolvaneCtrl& c) { return c.Context(); }
  static Progress& OverallProgress(CKolvaneCtrl& c) { return *c.m_progress; }
};

}  // namespace kolvane
