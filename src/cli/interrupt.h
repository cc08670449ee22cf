// Ctrl-C handling: the first interrupt asks the running operation to stop through the
// events' Cancel; the operation then ends cleanly and the command reports it.
#pragma once

namespace kolvane::cli {

void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace kolvane::cli
