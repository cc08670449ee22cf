#include "cli/interrupt.h"

#include <csignal>

#include "platform/platform.h"

namespace kolvane::cli {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_endAtOnce = 0;

extern "C" void OnInterrupt(int signal) {
  g_interrupted = 1;
  if (g_endAtOnce) {
    platform::RemoveScratchFilesNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

// The signals that stop a command: a hangup too, since a closed terminal must not leave
// scratch files behind.
const int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
}  // namespace

void InstallInterruptHandler() {
  for (int signal : kStopSignals) std::signal(signal, OnInterrupt);
}

bool InterruptRequested() { return g_interrupted != 0; }

InterruptEndsProcess::InterruptEndsProcess() { g_endAtOnce = 1; }

InterruptEndsProcess::~InterruptEndsProcess() { g_endAtOnce = 0; }

}  // namespace kolvane::cli
