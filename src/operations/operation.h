// What an operation works with: the session, the overall progress, the events and the
// settings of the control that runs it. The control makes one for each call it hands on; the
// operations reach nothing else of the control.
#pragma once

#include "control/event_hub.h"
#include "kolvane/types.h"
#include "operations/operation_settings.h"
#include "operations/progress.h"
#include "operations/session.h"

namespace kolvane {

struct Operation {
  Session& session;
  Progress& progress;
  EventHub& events;
  OperationSettings& settings;
};

// Raises the automation error, with the component's name as its source; never returns.
[[noreturn]] void RaiseError(Scode code, const char* description, int systemError = 0);

// Reads the archive at `file` in the session, in place of an archive open for reading (one
// being created alone stays open beside it). Raises "Couldn't open ZIP" when it cannot be
// read or the path holds a NUL.
void OpenArchive(Session& session, const Text& file);

}  // namespace kolvane
