// The engine in which the tests run a network.
#pragma once

#include "vexa/libvexa/vexa.h"

namespace models::test {

// On `runtime`, with two CPU threads on any cores and a GPU context of its own.
inline vexa::VexaEngineConfig TestEngineConfig(vexa::RuntimeType runtime) {
  vexa::VexaEngineConfig config(runtime);
  config.SetCPUThreadPolicy(2, vexa::AFFINITY_NONE);
  config.SetGPUContext(vexa::GPUContextBuilder().Finalize());
  return config;
}

}  // namespace models::test
