// The compiled-in network as it was trained, on the CPU.
#include <gtest/gtest.h>

#include "tests/depurple/window.h"

namespace qoa_deblur::test {
namespace {

TEST(TrainedNetwork, MatchesTheTrainingModelRemovesFringesAndKeepsACleanFrame) {
  ExpectTheTrainedNetworkWorks(vexa::RT_CPU);
}

}  // namespace
}  // namespace qoa_deblur::test
