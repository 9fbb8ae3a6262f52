/*
 * Fits the generic keyed registry to runtimes, with "runtime" as the word shown in its failures.
 */
#pragma once

#include "vexa/core/registry/runtime_keyed_registry.h"
#include "vexa/core/runtime/runtime.h"

namespace vexa {

class RuntimeRegistry : public RuntimeKeyedRegistry<Runtime, RuntimeContext, RuntimeSubType> {
 public:
  RuntimeRegistry() : RuntimeKeyedRegistry("runtime") {}
};

}  // namespace vexa
