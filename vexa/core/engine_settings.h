#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "vexa/core/enums.h"
#include "vexa/parallel/cpu_affinity.h"

namespace vexa {

class GPUContext;

// Hints to the GPU's driver.
enum GPUPerfHint : int32_t { PERF_DEFAULT = 0, PERF_LOW, PERF_NORMAL, PERF_HIGH };
enum GPUPriorityHint : int32_t {
  PRIORITY_DEFAULT = 0,
  PRIORITY_LOW,
  PRIORITY_NORMAL,
  PRIORITY_HIGH
};

// What a `VexaEngineConfig` shares with the engines that are built from it.
struct EngineSettings {
  int num_threads_hint = -1;  // below 1: one per core
  utils::CPUAffinityPolicy cpu_affinity_policy = AFFINITY_NONE;
  std::shared_ptr<GPUContext> opencl_context;
  GPUPriorityHint gpu_priority_hint = PRIORITY_LOW;
  GPUPerfHint gpu_perf_hint = PERF_NORMAL;
  std::unordered_map<std::string, RuntimeType> runtime_map;  // by graph name

  // RT_NONE if no graph has a runtime. Refuses a graph that was left out when others have one.
  RuntimeType GetRuntimeType(const std::string& graph_name) const;
};

}  // namespace vexa
