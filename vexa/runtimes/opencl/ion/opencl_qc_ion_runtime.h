#pragma once

#include "vexa/runtimes/opencl/ion/opencl_ion_runtime.h"

namespace vexa {

// For a Qualcomm GPU, which takes a block's address and descriptor as an object's host pointer.
class OpenclQcIonRuntime : public OpenclIonRuntime {
 public:
  explicit OpenclQcIonRuntime(const RuntimeContext& context)
      : OpenclIonRuntime(context, "OpenclQcIonRuntime") {}

  RuntimeSubType GetRuntimeSubType() const override { return RT_SUB_QC_ION; }

 protected:
  std::unique_ptr<OpenclExecutor> NewExecutor() const override;
  Allocators NewAllocators() override;
};

}  // namespace vexa
