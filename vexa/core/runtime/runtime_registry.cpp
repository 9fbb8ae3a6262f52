/*
 * Keeps one creator for each pair of runtime type and sub type, under a combined key, and calls it
 * to build a runtime. Registering a pair twice is fatal, and asking for an unregistered pair is
 * refused with a hint about mismatched configurations, so registration must come before creation.
 */
#include "vexa/core/runtime/runtime_registry.h"

namespace vexa {

RuntimeRegistry::~RuntimeRegistry() { VEXA_VLOG(2) << "Destroy RuntimeRegistry"; }

void RuntimeRegistry::Register(RuntimeType type, RuntimeSubType sub_type, Creator creator) {
  if (!registry_.emplace(RuntimeKey(type, sub_type), std::move(creator)).second) {
    VEXA_FATAL("Register a duplicate runtime, main type: ", type, ", sub_type: ", sub_type);
  }
}

std::unique_ptr<Runtime> RuntimeRegistry::CreateRuntime(RuntimeType type, RuntimeSubType sub_type,
                                                        const RuntimeContext& context) const {
  const uint32_t runtime_key = RuntimeKey(type, sub_type);
  VEXA_REQUIRE(registry_.count(runtime_key) > 0,
               "Current VEXA doesn't support the runtime type. runtime_type: ", type,
               ", runtime_sub_type: ", sub_type,
               ", perhaps you have specified A type runtime in yml file to convert model but "
               "specified B type runtime in yml file to run model");
  return registry_.at(runtime_key)(context);
}

}  // namespace vexa
