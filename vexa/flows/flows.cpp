/*
 * Enters the flow classes into a registry, each under its runtime type together with `FW_SUB_REF`.
 */
#include "vexa/flows/flows.h"

#include "vexa/core/flow/flow_registry.h"
#include "vexa/flows/cpu/cpu_ref_flow.h"
#include "vexa/flows/opencl/opencl_ref_flow.h"

namespace vexa {

void RegisterAllFlows(FlowRegistry* registry) {
  registry->Register<CpuRefFlow>(RT_CPU, FW_SUB_REF);
  registry->Register<OpenclRefFlow>(RT_OPENCL, FW_SUB_REF);
}

}  // namespace vexa
