// The compiled-in network as it was trained, on OpenCL, where it computes in half precision.
#include <gtest/gtest.h>

#include "tests/depurple/window.h"

namespace qoa_deblur::test {
namespace {

TEST(TrainedNetworkOnGpu, MatchesTheTrainingModelRemovesFringesAndKeepsACleanFrame) {
  ExpectTheTrainedNetworkWorks(vexa::RT_OPENCL);
}

}  // namespace
}  // namespace qoa_deblur::test
