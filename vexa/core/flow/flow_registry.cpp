/*
 * Stores flow creators under a key of runtime and subtype; a duplicate registration is fatal, and
 * creation for an unregistered pair is refused.
 */
#include "vexa/core/flow/flow_registry.h"

namespace vexa {

FlowRegistry::~FlowRegistry() { VEXA_VLOG(2) << "Destroy FlowRegistry"; }

void FlowRegistry::Register(RuntimeType type, FlowSubType sub_type, Creator creator) {
  if (!registry_.emplace(RuntimeKey(type, sub_type), std::move(creator)).second) {
    VEXA_FATAL("Register a duplicate flow, main type: ", type, ", sub_type: ", sub_type);
  }
}

std::unique_ptr<BaseFlow> FlowRegistry::CreateFlow(RuntimeType type, FlowSubType sub_type,
                                                   const FlowContext& context) const {
  // RT_OPENCL with FW_SUB_BF16 gives 2 << 16 | 1, which is 131073.
  const uint32_t flow_key = RuntimeKey(type, sub_type);
  VEXA_REQUIRE(registry_.count(flow_key) > 0);
  return registry_.at(flow_key)(context);
}

}  // namespace vexa
