#include <gtest/gtest.h>

#include "tests/models/trained_portrait.h"

namespace models::test {
namespace {

// In half precision, as a capture runs the network.
TEST(TrainedPortraitOnGpu, TheEngineOnOpenClGivesWhatTheTrainingModelGave) {
  ExpectPortraitMatchesTraining(vexa::RT_OPENCL, 1e-2);
}

}  // namespace
}  // namespace models::test
