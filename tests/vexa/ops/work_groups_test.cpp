// Only a real GPU runs with these work groups, so they are checked here for imagined ones.
#include "vexa/ops/opencl/image/work_groups.h"

#include <gtest/gtest.h>

namespace vexa::ops::opencl::image {
namespace {

constexpr GroupLimits kPhone = {
    .max_items = 256, .cache_size = 512 * 1024, .cache_base = 32, .compute_units = 2};

// Fixes the kernel size at 5 * 5 = 25, so that this rule has the same signature as the others and
// fits into the list that the second test loops over.
WorkSize Conv2d5x5LocalWS(const GroupLimits& limits, const WorkSize& gws) {
  return Conv2dLocalWS(limits, gws, 25);
}

TEST(WorkGroups, FollowTheCacheOfAPhone) {
  EXPECT_EQ(Conv2d5x5LocalWS(kPhone, {16, 3, 40}), (WorkSize{4, 3, 21}));
  EXPECT_EQ(Conv2d1x1LocalWS(kPhone, {40, 3, 12}), (WorkSize{32, 3, 2}));
  EXPECT_EQ(Conv2d3x3LocalWS(kPhone, {8, 19, 92}), (WorkSize{4, 19, 3}));
  // A local size may exceed its grid, 9 against 8 here and 32 against 2 for concat below. It is
  // the product that has to fit: 9 * 28 * 1 = 252 of 256 items.
  EXPECT_EQ(DepthwiseLocalWS(kPhone, {8, 28, 112}), (WorkSize{9, 28, 1}));
  EXPECT_EQ(ConcatLocalWS(kPhone, {2, 8, 8}), (WorkSize{32, 8, 1}));
  EXPECT_EQ(PoolingLocalWS(kPhone, {80, 1, 1}), (WorkSize{20, 1, 1}));
  EXPECT_EQ(ResizeLocalWS(kPhone, {16, 4, 64}), (WorkSize{2, 4, 8}));
  EXPECT_EQ(SoftmaxLocalWS(kPhone, {40, 3, 12}), (WorkSize{1, 3, 12}));
  EXPECT_EQ(SoftmaxLocalWS(kPhone, {20, 8, 100}), (WorkSize{20, 8, 1}));
}

TEST(WorkGroups, CanBeLaunchedOnAnyDeviceForAnyGrid) {
  // Besides the phone there is a device that allows a single item per group, and two whose cache
  // size is 0.
  const GroupLimits devices[] = {kPhone, {1, 0, 1, 1}, {48, 0, 1, 1}, {1024, 1 << 24, 1024, 16}};
  const WorkSize grids[] = {{0, 0, 0}, {1, 1, 1}, {3, 5000, 2}, {900, 1, 900}, {130, 7, 19}};
  for (const auto rule : {Conv2d5x5LocalWS, Conv2d1x1LocalWS, Conv2d3x3LocalWS, DepthwiseLocalWS,
                          ConcatLocalWS, PoolingLocalWS, ResizeLocalWS, SoftmaxLocalWS}) {
    for (const GroupLimits& limits : devices) {
      for (const WorkSize& gws : grids) {
        // The product is bounded from below as well, so even the empty grid {0, 0, 0} has to yield
        // a group of at least one item.
        const index_t items = ElementCount(rule(limits, gws));
        EXPECT_TRUE(items >= 1 && items <= limits.max_items) << MakeString(gws, ": ", items);
      }
    }
  }
}

}  // namespace
}  // namespace vexa::ops::opencl::image
