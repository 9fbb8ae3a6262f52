/*
 * Ties the shared runtime-keyed registry to flows: a FlowContext goes in, a BaseFlow comes out.
 */
#pragma once

#include "vexa/core/flow/base_flow.h"
#include "vexa/core/registry/runtime_keyed_registry.h"

namespace vexa {

enum FlowSubType : int32_t { FW_SUB_REF = 0, FW_SUB_BF16 = 1 };

class FlowRegistry : public RuntimeKeyedRegistry<BaseFlow, FlowContext, FlowSubType> {
 public:
  FlowRegistry() : RuntimeKeyedRegistry("flow") {}
};

}  // namespace vexa
