/*
 * SIGINT and SIGTERM only set a flag that stays set; running code has to poll it to stop.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace kolvane::cli {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace kolvane::cli
