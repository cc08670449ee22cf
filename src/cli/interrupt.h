// Ctrl-C handling: the first interrupt (or hangup, or termination request) asks the running
// operation to stop through the events' Cancel; the operation then ends cleanly and the
// command reports it.
#pragma once

namespace kolvane::cli {

void InstallInterruptHandler();
bool InterruptRequested();

// While it lives, an interrupt, hangup or termination request ends the process at once, as
// it would without a handler, once the scratch files are removed: for a wait that no
// operation's Cancel would end (reading standard input, which may never end).
class InterruptEndsProcess {
 public:
  InterruptEndsProcess();
  ~InterruptEndsProcess();
  InterruptEndsProcess(const InterruptEndsProcess&) = delete;
  InterruptEndsProcess& operator=(const InterruptEndsProcess&) = delete;
};

}  // namespace kolvane::cli
