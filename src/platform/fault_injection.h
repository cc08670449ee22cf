// A test seam in the platform layer: makes the N-th write, flush, rename, temporary-file
// creation or truncation fail, so that tests can show what a rewrite leaves behind when any
// step fails.
// Disarmed it costs one atomic increment per call.
#pragma once

namespace kolvane::platform {

enum class FaultPoint { Write, Flush, Rename, CreateTemp, Truncate };

// Arms `point`: its n-th call (1-based, counted from the last ResetFaults) fails. n <= 0
// disarms it.
void InjectFault(FaultPoint point, int n);
// Disarms every point and sets every call count to 0.
void ResetFaults();
// How many times `point` was reached since the last ResetFaults.
int FaultPointCalls(FaultPoint point);

// For the platform's own services: counts one call of `point`; true when it must fail.
bool FaultFires(FaultPoint point);

}  // namespace kolvane::platform
