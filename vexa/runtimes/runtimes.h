// The runtimes that the engine has, and the choice among them.
#pragma once

#include "vexa/core/runtime/runtime_registry.h"

namespace vexa {

void RegisterAllRuntimes(RuntimeRegistry* registry);

// The variant on shared memory where the device has that, else the reference.
RuntimeSubType SelectRuntimeSubType(RuntimeType type, const RuntimeContext& context);

std::unique_ptr<Runtime> CreateRuntime(const RuntimeRegistry& registry, RuntimeType type,
                                       const RuntimeContext& context);

}  // namespace vexa
