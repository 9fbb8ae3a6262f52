#pragma once

#include "vexa/runtimes/opencl/ion/ion_blocks.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"

namespace vexa {

// A runtime whose buffers and images lie in memory that the CPU shares with the GPU. Mapping one
// takes no OpenCL call, only a step that brings the CPU's write-back caches in line.
class OpenclIonRuntime : public OpenclRuntime {
 public:
  // Without `wait` the caller must know that no queued kernel uses the memory.
  VexaStatus MapBuffer(Buffer* buffer, bool wait) override;
  VexaStatus UnMapBuffer(Buffer* buffer) override;

 protected:
  OpenclIonRuntime(const RuntimeContext& runtime_context, const char* name);

  std::shared_ptr<IonBlocks> blocks_;

 private:
  const char* name_;  // for the log
};

}  // namespace vexa
