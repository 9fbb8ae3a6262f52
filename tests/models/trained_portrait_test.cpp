#include <gtest/gtest.h>

#include "tests/models/trained_portrait.h"

namespace models::test {
namespace {

// The shipped weights give, through the engine, what they gave in training.
TEST(TrainedPortrait, TheEngineOnTheCpuGivesWhatTheTrainingModelGave) {
  ExpectPortraitMatchesTraining(vexa::RT_CPU, 1e-3);
}

}  // namespace
}  // namespace models::test
