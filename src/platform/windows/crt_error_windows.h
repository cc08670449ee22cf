// Failures of C runtime calls, given to the thread's last error. LastErrorNumber reads
// GetLastError, which a C runtime call that fails on its own (a short write, a stream not open
// for writing, a bad argument) leaves stale or 0; these wrappers put the real cause there.
#pragma once

#include <windows.h>

namespace kolvane::platform {

// Clears errno and _doserrno before a C runtime call, so that what a failure leaves in them is
// that call's own cause.
void ClearCrtError();

// After a failed C runtime call: the thread's last error becomes the system error the call hit
// (_doserrno), else the nearest Win32 code for its errno, else `otherwise`. Returns false.
bool FailWithCrtError(DWORD otherwise);

}  // namespace kolvane::platform
