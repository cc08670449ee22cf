/*
 * Turns byte counts into a percentage and lets the outermost Scope own them, clearing them as it
 * begins and ends.
 */
#include "operations/progress.h"

namespace kolvane {

int32_t ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
  if (percent >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(percent);
}

Progress::Scope::Scope(Progress& progress)
    : progress_(progress), isTopLevel_(!progress.running_) {
  if (isTopLevel_) {
    // Reset clears running_ too, so it has to come before running_ is set.
    progress_.Reset();
    progress_.running_ = true;
  }
}

Progress::Scope::~Scope() {
  if (isTopLevel_) progress_.Reset();
}

void Progress::Start(uint64_t total) {
  done_ = 0;
  total_ = total;
  hasTotal_ = true;
}

}  // namespace kolvane
