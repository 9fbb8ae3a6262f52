#include "vexa/runtimes/runtimes.h"

#include "vexa/core/memory/rpcmem.h"
#include "vexa/runtimes/cpu/cpu_runtime.h"

namespace vexa {

void RegisterAllRuntimes(RuntimeRegistry* registry) {
  registry->Register<CpuRefRuntime>(RT_CPU, RT_SUB_REF);
  registry->Register<CpuIonRuntime>(RT_CPU, RT_SUB_CPU_ION);
}

RuntimeSubType SelectRuntimeSubType(RuntimeType type, const RuntimeContext& context) {
  if (context.context_type != RuntimeContextType::RCT_ION || context.rpcmem == nullptr ||
      !context.rpcmem->IsRpcmemSupported()) {
    return RT_SUB_REF;
  }
  switch (type) {
    case RT_CPU:
      return RT_SUB_CPU_ION;
    default:
      return RT_SUB_REF;
  }
}

std::unique_ptr<Runtime> CreateRuntime(const RuntimeRegistry& registry, RuntimeType type,
                                       const RuntimeContext& context) {
  return registry.CreateRuntime(type, SelectRuntimeSubType(type, context), context);
}

}  // namespace vexa
