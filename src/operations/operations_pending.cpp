// Temporary definitions of the operations that are still being built, so that the control
// links while they are written. Each operation's own file replaces its definition here; this
// file is deleted when the last one lands.
#include "kolvane/KolvaneCtrl.h"

namespace kolvane {

namespace {
constexpr Scode NotBuilt = static_cast<Scode>(0x8000FFFF);
}

int32_t CKolvaneCtrl::TestFile(const Text&) { ThrowError(NotBuilt, "not built"); }
int32_t CKolvaneCtrl::ExtractToMemory(const Text&) { ThrowError(NotBuilt, "not built"); }
int32_t CKolvaneCtrl::ExtractFile(const Text&) { ThrowError(NotBuilt, "not built"); }

}  // namespace kolvane
