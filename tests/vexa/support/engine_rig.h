// Runs a graph as a caller would: through the public interface, adapted to its runtime.
#pragma once

#include "tests/vexa/support/test_graph.h"
#include "vexa/libvexa/vexa.h"

namespace vexa::test {

// For a float or int32 value. The tensor has a copy of it.
VexaTensor ToVexaTensor(const TestTensor& value, DataFormat format = DataFormat::NONE);
TestTensor ValueOf(const VexaTensor& tensor);

// Few threads, since tests run side by side.
VexaEngineConfig TestConfig(RuntimeType runtime = RT_CPU, int threads = 2);

// The inputs and outputs have the shapes, types and formats that the graph declares.
class EngineRig {
 public:
  explicit EngineRig(TestGraph graph, const VexaEngineConfig& config = TestConfig())
      : graph_(std::move(graph)), engine_(config) {}

  VexaStatus Init(VexaEngine* tutor = nullptr, bool fake_warmup = false);
  VexaStatus Run(RunMetadata* metadata = nullptr);
  // Changes an input for the next run.
  void Set(const std::string& name, TestTensor value) { graph_.inputs.at(name) = std::move(value); }
  TestTensor Get(const std::string& name) const { return ValueOf(outputs_.at(name)); }

  VexaEngine& engine() { return engine_; }

 private:
  TestGraph graph_;
  VexaEngine engine_;
  VexaTensorMap outputs_;
};

// The first output of one run. A failure fails the test.
TestTensor RunEngine(const TestGraph& graph, const VexaEngineConfig& config = TestConfig());

}  // namespace vexa::test
