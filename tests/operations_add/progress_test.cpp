#include "operations/progress.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

TEST(ProgressTest, WholePercentOfUnsignedCounts) {
  struct Case {
    uint64_t done, total;
    int32_t percent;
  } cases[] = {
      {2048, 5000, 40},
      {4096, 5000, 81},
      {5000, 5000, 100},
      {3048, 4000, 76},
      {0x80000000u, 0xffffffffu, 50},  // beyond 2 GiB still positive
      {10, 0, 100},
      {uint64_t{1} << 40, 1, INT32_MAX},  // a file that grew while it was read
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ProgressTest, TheOutermostScopeOwnsTheCountsAndEndsThem) {
  Progress progress;
  EXPECT_FALSE(progress.Running());
  {
    Progress::Scope outer(progress);
    EXPECT_TRUE(outer.isTopLevel());
    EXPECT_TRUE(progress.Running());
    EXPECT_FALSE(progress.HasTotal());
    progress.Start(0);  // a total of 0 is still a total: nested calls do not take over
    {
      Progress::Scope nested(progress);
      EXPECT_FALSE(nested.isTopLevel());
      EXPECT_TRUE(progress.HasTotal());
    }
    EXPECT_TRUE(progress.Running());  // a nested call's end leaves the counts to the owner
    progress.Start(400);
    progress.Add(100);
    EXPECT_EQ(progress.OverallPercent(), 25);
  }
  EXPECT_FALSE(progress.Running());
  EXPECT_FALSE(progress.HasTotal());
  EXPECT_EQ(progress.Total(), 0u);
}

TEST(ProgressTest, AScopeEndedByARaiseStillEndsTheCounts) {
  Progress progress;
  try {
    Progress::Scope call(progress);
    progress.Start(10);
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(progress.Running());
  Progress::Scope next(progress);
  EXPECT_TRUE(next.isTopLevel());
}

}  // namespace
}  // namespace kolvane
