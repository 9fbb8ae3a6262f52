/*
 * Fills the registry with the engine's runtimes and picks one of them for a context. CreateRuntime
 * turns the context into a subtype and asks the registry for that pair, so RegisterAllRuntimes has
 * to run on the registry first. Whatever subtype the selection returns for RT_CPU or RT_OPENCL is
 * registered here.
 */
#include "vexa/runtimes/runtimes.h"

#include "vexa/core/memory/rpcmem.h"
#include "vexa/runtimes/cpu/cpu_runtime.h"
#include "vexa/runtimes/opencl/ion/opencl_mtk_ion_runtime.h"
#include "vexa/runtimes/opencl/ion/opencl_qc_ion_runtime.h"
#include "vexa/runtimes/opencl/opencl_ref_runtime.h"

namespace vexa {
namespace {

RuntimeSubType OpenclSubType(IONType ion_type) {
  if (ion_type == IONType::QUALCOMM_ION) return RT_SUB_QC_ION;
  // An ION type that is neither of the two falls back to the reference runtime.
  return ion_type == IONType::MTK_ION ? RT_SUB_MTK_ION : RT_SUB_REF;
}

}  // namespace

void RegisterAllRuntimes(RuntimeRegistry* registry) {
  registry->Register<CpuRefRuntime>(RT_CPU, RT_SUB_REF);
  registry->Register<CpuIonRuntime>(RT_CPU, RT_SUB_CPU_ION);
  registry->Register<OpenclRefRuntime>(RT_OPENCL, RT_SUB_REF);
  registry->Register<OpenclQcIonRuntime>(RT_OPENCL, RT_SUB_QC_ION);
  registry->Register<OpenclMtkIonRuntime>(RT_OPENCL, RT_SUB_MTK_ION);
}

RuntimeSubType SelectRuntimeSubType(RuntimeType type, const RuntimeContext& context) {
  // The null test must precede the call on rpcmem. DetectOpenclIonType is reached only once shared
  // memory is known to work.
  if (context.context_type != RuntimeContextType::RCT_ION || context.rpcmem == nullptr ||
      !context.rpcmem->IsRpcmemSupported()) {
    return RT_SUB_REF;
  }
  switch (type) {
    case RT_CPU:
      return RT_SUB_CPU_ION;
    case RT_OPENCL:
      return OpenclSubType(DetectOpenclIonType());
    default:
      return RT_SUB_REF;
  }
}

std::unique_ptr<Runtime> CreateRuntime(const RuntimeRegistry& registry, RuntimeType type,
                                       const RuntimeContext& context) {
  return registry.Create(type, SelectRuntimeSubType(type, context), context);
}

}  // namespace vexa
