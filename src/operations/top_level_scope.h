// The overall progress shared by AddFile and ExtractFile: a call that finds none running
// (m_overallTotal 0) is top-level and owns it.
#pragma once

#include <cstdint>

namespace kolvane {

// Marks a call that found no running top-level call: it owns the overall progress and ends it
// (m_overallTotal = 0) however it ends, by returning or by raising.
class TopLevelScope {
 public:
  explicit TopLevelScope(int64_t& overallTotal)
      : overallTotal_(overallTotal), isTopLevel_(overallTotal == 0) {}
  ~TopLevelScope() {
    if (isTopLevel_) overallTotal_ = 0;
  }
  TopLevelScope(const TopLevelScope&) = delete;
  TopLevelScope& operator=(const TopLevelScope&) = delete;
  bool isTopLevel() const { return isTopLevel_; }

 private:
  int64_t& overallTotal_;
  bool isTopLevel_;
};

}  // namespace kolvane
