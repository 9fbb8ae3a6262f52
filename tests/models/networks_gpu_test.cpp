// Whole networks on OpenCL, where they hold their tensors in half precision.
#include <gmock/gmock.h>

#include "models/portrait/graph.h"
#include "models/purple_fringe/graph.h"
#include "tests/models/interpreter.h"

namespace models::test {
namespace {

// An operator that fell back to the CPU would have a transpose and further transforms around it.
void ExpectRunsWhollyOnTheGpu(const Graph& graph) {
  const auto types = ExpectEngineMatchesInterpreter(graph, vexa::RT_OPENCL, 1e-2);
  EXPECT_EQ(std::ranges::count(types, "BufferTransform"), 2);
  EXPECT_THAT(types, testing::Not(testing::Contains("Transpose")));
}

TEST(NetworksOnGpu, ThePortraitNetworkMatchesTheInterpreter) {
  ExpectRunsWhollyOnTheGpu(PortraitGraph());
}

TEST(NetworksOnGpu, ThePurpleFringeNetworkMatchesTheInterpreter) {
  ExpectRunsWhollyOnTheGpu(PurpleFringeGraph());
}

}  // namespace
}  // namespace models::test
