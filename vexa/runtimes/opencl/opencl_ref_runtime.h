#pragma once

#include "vexa/runtimes/opencl/opencl_runtime.h"

namespace vexa {

// The runtime whose memory is the driver's own.
class OpenclRefRuntime : public OpenclRuntime {
 public:
  using OpenclRuntime::OpenclRuntime;

  // Always waits for the queue.
  VexaStatus MapBuffer(Buffer* buffer, bool wait) override;
  VexaStatus UnMapBuffer(Buffer* buffer) override;

 protected:
  std::unique_ptr<OpenclExecutor> NewExecutor() const override;
  Allocators NewAllocators() override;
};

}  // namespace vexa
