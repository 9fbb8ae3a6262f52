// What an operator is told when it is built, initialised and run.
#pragma once

#include <algorithm>
#include <memory>
#include <span>

#include "vexa/core/proto/arg_helper.h"
#include "vexa/core/workspace.h"

namespace vexa {

struct StatsFuture;

class OpConstructContext {
 public:
  OpConstructContext(Workspace* workspace, Runtime* runtime, std::shared_ptr<OperatorDef> def)
      : operator_def_(std::move(def)), workspace_(workspace), runtime_(runtime) {}

  // The operator's own copy: it may point its inputs at converted weights.
  const std::shared_ptr<OperatorDef>& operator_def() const { return operator_def_; }
  Workspace* workspace() const { return workspace_; }
  Runtime* runtime() const { return runtime_; }
  MemoryType GetOpMemoryType() const { return OpMemoryType(*operator_def_); }

 private:
  std::shared_ptr<OperatorDef> operator_def_;
  Workspace* workspace_;
  Runtime* runtime_;
};

class OpInitContext {
 public:
  OpInitContext(Workspace* workspace, Runtime* target_runtime, Runtime* cpu_runtime)
      : workspace_(workspace), runtime_(target_runtime), cpu_runtime_(cpu_runtime) {}

  Workspace* workspace() const { return workspace_; }
  Runtime* runtime() const { return runtime_; }

  Runtime* GetRuntimeByMemType(MemoryType mem_type) const {
    if (mem_type == CPU_BUFFER) return cpu_runtime_;
    VEXA_REQUIRE(mem_type == GPU_BUFFER || mem_type == GPU_IMAGE,
                 "Unknown memory type: ", static_cast<int>(mem_type));
    VEXA_REQUIRE(runtime_->GetRuntimeType() == RT_OPENCL);
    return runtime_;
  }

 private:
  Workspace* workspace_;
  Runtime* runtime_;
  Runtime* cpu_runtime_;
};

class OpContext {
 public:
  OpContext(Workspace* workspace, Runtime* runtime) : runtime_(runtime), workspace_(workspace) {}

  Workspace* workspace() const { return workspace_; }
  Runtime* runtime() const { return runtime_; }
  void set_runtime(Runtime* runtime) { runtime_ = runtime; }
  utils::ThreadPool* thread_pool() const { return runtime_->thread_pool(); }

  // Null unless the run is profiled.
  StatsFuture* future() const { return future_; }
  void set_future(StatsFuture* future) { future_ = future; }

  // In a fake warm-up GPU kernels are built but not launched.
  bool fake_warmup() const { return fake_warmup_; }
  void set_fake_warmup(bool fake_warmup) { fake_warmup_ = fake_warmup; }

  // Uninitialised host memory for a CPU operator, 64-byte aligned and valid until the next operator
  // starts. Pool tasks must not ask for it.
  template <typename T>
  std::span<T> Scratch(index_t count) const {
    const MemInfo info = {CPU_BUFFER, DT_UINT8, {std::max<index_t>(count, 1), sizeof(T)}};
    return {runtime_->ObtainBuffer(info, RENT_SCRATCH).data<T>(), static_cast<size_t>(count)};
  }

 private:
  Runtime* runtime_;
  Workspace* workspace_;
  StatsFuture* future_ = nullptr;
  bool fake_warmup_ = false;
};

}  // namespace vexa
