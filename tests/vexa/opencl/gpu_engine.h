// A small graph on a whole engine, for tests of what lies around the kernels.
#pragma once

#include "tests/vexa/support/engine_rig.h"
#include "vexa/core/proto/arg_helper.h"

namespace vexa::test {

inline VexaEngineConfig GpuConfig(const GPUContextBuilder& context = {}) {
  VexaEngineConfig config = TestConfig(RT_OPENCL, 1);
  config.SetGPUContext(context.Finalize());
  return config;
}

inline Args NhwcOp(DataType dtype = DT_FLOAT) {
  return {{"T", dtype}, {"data_format", DataFormat::AUTO}, {"has_data_format", 1}};
}

// "y" is the softmax of "x". With images it takes three programs: in, softmax and out.
inline TestGraph SoftmaxGraph(MemoryType mem_type = GPU_IMAGE, const Shape& shape = {2, 5, 3, 6}) {
  TestGraph graph;
  ProtoArgHelper::SetProtoArg(&graph.net, "opencl_mem_type", mem_type);
  graph.Input("x", RandomFloats(shape), DataFormat::NHWC);
  graph.Op("Softmax", {"x"}, {"y"}, NhwcOp(), {shape});
  graph.Output("y", shape, DataFormat::NHWC);
  return graph;
}

// Against an engine on the CPU.
inline testing::AssertionResult RunsCorrectly(const TestGraph& graph,
                                              const VexaEngineConfig& config) {
  return Near(RunEngine(graph, config), RunEngine(graph, TestConfig(RT_CPU, 1)), 1e-4);
}

}  // namespace vexa::test
