#pragma once

#include "vexa/runtimes/opencl/ion/opencl_ion_runtime.h"

namespace vexa {

// For a GPU with Arm's import extension, as MediaTek ships it: it takes a block by its descriptor.
class OpenclMtkIonRuntime : public OpenclIonRuntime {
 public:
  explicit OpenclMtkIonRuntime(const RuntimeContext& context)
      : OpenclIonRuntime(context, "OpenclMtkIonRuntime") {}

  RuntimeSubType GetRuntimeSubType() const override { return RT_SUB_MTK_ION; }

 protected:
  std::unique_ptr<OpenclExecutor> NewExecutor() const override;
  Allocators NewAllocators() override;
};

}  // namespace vexa
