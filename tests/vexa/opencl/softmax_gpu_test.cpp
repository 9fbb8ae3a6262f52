#include "tests/vexa/opencl/cpu_twin.h"

namespace vexa::test {
namespace {

TEST(GpuSoftmax, MatchesTheCpu) {
  const OpCase kCases[] = {
      {"Softmax", {RandomFloats({2, 3, 5, 7}, 1, -4, 4)}},
      {"Softmax", {RandomFloats({1, 6, 9, 2}, 2, -4, 4)}, {{"use_log", 1}}},
      {"Softmax", {RandomFloats({3, 8})}},
      // Scores whose exponentials leave the range of a float, above and below.
      {"Softmax", {RandomFloats({2, 2, 3, 5}, 3, 200, 204)}},
      {"Softmax", {RandomFloats({2, 2, 3, 5}, 4, -204, -200)}, {{"use_log", 1}}},
  };
  for (const OpCase& op : kCases) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
  }
}

TEST(GpuSoftmax, LeavesThreeAxesToTheCpu) {
  EXPECT_TRUE(FallsBackToCpu({"Softmax", {RandomFloats({2, 3, 5})}}));
}

}  // namespace
}  // namespace vexa::test
