/*
 * Counts the calls of each fault point in process-wide atomics and fails the one whose number
 * equals the armed value.
 */
#include "platform/fault_injection.h"

#include <atomic>

namespace kolvane::platform {

namespace {

// Must cover every FaultPoint value, since these index both arrays.
constexpr int PointCount = 5;
std::atomic<int> calls[PointCount];
std::atomic<int> failAt[PointCount];

int IndexOf(FaultPoint point) { return static_cast<int>(point); }

}  // namespace

void InjectFault(FaultPoint point, int n) { failAt[IndexOf(point)] = n > 0 ? n : 0; }

void ResetFaults() {
  for (int i = 0; i < PointCount; ++i) {
    calls[i] = 0;
    failAt[i] = 0;
  }
}

int FaultPointCalls(FaultPoint point) { return calls[IndexOf(point)]; }

bool FaultFires(FaultPoint point) {
  int index = IndexOf(point);
  int call = ++calls[index];
  int armed = failAt[index];
  return armed > 0 && call == armed;
}

}  // namespace kolvane::platform
