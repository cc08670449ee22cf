// Progress figures of AddFile's Status and OverallStatus events.
#include <cstdint>

#include "operations/add_rules.h"

namespace kolvane {

int32_t ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
  if (percent >= 2147483647.0) return INT32_MAX;  // a file that grew while it was read
  return static_cast<int32_t>(percent);
}

}  // namespace kolvane
