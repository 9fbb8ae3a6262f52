#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexa/core/engine_settings.h"
#include "vexa/runtimes/opencl/gpu_context.h"
#include "vexa/utils/status.h"

namespace vexa {

// How an engine is to run. Copies share one set of settings, with each other and with the engines
// that are built from them.
class VexaEngineConfig {
 public:
  // Each graph runs where its argument "runtime_type" says.
  VexaEngineConfig() = default;
  // For a model whose one graph is named "default_graph".
  explicit VexaEngineConfig(RuntimeType runtime_type) { SetRuntimeType(runtime_type); }

  // Once one graph has a runtime, all must.
  void SetRuntimeType(RuntimeType runtime_type, const char* graph_name = "default_graph") {
    settings_->runtime_map[graph_name] = runtime_type;
  }

  void SetGPUContext(std::shared_ptr<GPUContext> context) {
    settings_->opencl_context = std::move(context);
  }

  void SetGPUHints(GPUPerfHint perf_hint, GPUPriorityHint priority_hint) {
    settings_->gpu_perf_hint = perf_hint;
    settings_->gpu_priority_hint = priority_hint;
  }

  // A hint below 1 asks for one thread per core.
  void SetCPUThreadPolicy(int num_threads_hint, utils::CPUAffinityPolicy policy) {
    settings_->num_threads_hint = num_threads_hint;
    settings_->cpu_affinity_policy = policy;
  }

  std::shared_ptr<const EngineSettings> settings() const { return settings_; }

 private:
  std::shared_ptr<EngineSettings> settings_ = std::make_shared<EngineSettings>();
};

// Fills in `GPUContextOptions` one by one.
class GPUContextBuilder {
 public:
  GPUContextBuilder& SetStoragePath(const std::string& path) {
    return Set(options_.storage_path, path);
  }
  GPUContextBuilder& SetOpenCLCacheFullPath(const std::string& path) {
    return Set(options_.cache_full_path, path);
  }
  GPUContextBuilder& SetOpenCLCacheReusePolicy(int policy) {
    return Set(options_.cache_reuse_policy, policy);
  }
  GPUContextBuilder& SetOpenCLBinaryPaths(const std::vector<std::string>& paths) {
    return Set(options_.binary_paths, paths);
  }
  GPUContextBuilder& SetOpenCLBinary(const unsigned char* data, size_t size) {
    return Set(options_.binary, {data, size});
  }
  GPUContextBuilder& SetOpenCLParameterPath(const std::string& path) {
    return Set(options_.parameter_path, path);
  }
  GPUContextBuilder& SetOpenCLParameter(const unsigned char* data, size_t size) {
    return Set(options_.parameter, {data, size});
  }

  // A new context each time.
  std::shared_ptr<GPUContext> Finalize() const { return std::make_shared<GPUContext>(options_); }

 private:
  template <typename T>
  GPUContextBuilder& Set(T& option, const T& value) {
    option = value;
    return *this;
  }

  GPUContextOptions options_;
};

}  // namespace vexa
