// The inside of an engine on OpenCL, for calling kernels directly and for looking into a flow.
#pragma once

#include <memory>

#include "tests/vexa/support/cpu_rig.h"
#include "vexa/core/flow/base_flow.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"

namespace vexa::test {

// The out-of-range check is on. Every buffer and image is larger than asked for and full of NaNs,
// and the test fails if the surplus has changed when the rig ends. Rigs share one runtime for each
// memory type, so that programs are built once: keep only one alive.
class GpuRig {
 public:
  explicit GpuRig(MemoryType mem_type = GPU_IMAGE);
  ~GpuRig();

  // For calling a kernel directly.
  OpContext* context() { return &context_; }
  OpenclRuntime* runtime() { return runtime_; }
  // A dense buffer, or an image of an activation.
  Tensor* NewTensor(const TestTensor& value, MemoryType mem_type = GPU_BUFFER);
  Tensor* NewOutput(MemoryType mem_type, DataType dtype = DT_FLOAT);

  // For running one graph, adapted to the GPU or to the CPU.
  VexaStatus Load(const TestGraph& graph, RuntimeType target = RT_OPENCL);
  VexaStatus Run(const TestTensors& inputs);
  // The graph's, once it is loaded.
  Workspace& workspace() { return *flow_workspace_; }

 private:
  CpuRig cpu_;
  OpenclRuntime* runtime_;
  OpContext context_;
  TestGraph graph_;
  std::unique_ptr<BaseFlow> flow_;
  Workspace* flow_workspace_ = nullptr;
};

// The pixels that the tensor's layout takes, as floats of the shape {height, width, 4}.
TestTensor PixelsOf(const Tensor& image);

}  // namespace vexa::test
