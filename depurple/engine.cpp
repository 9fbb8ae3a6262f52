/*
 * Builds, runs and ends the inference engine held in an EngineSlot. Once initVexaEngine returns, a
 * non-null engine means that the model was loaded into it, and runVexa relies on that.
 */
#include "depurple/engine.h"

#include "depurple/log.h"
#include "platform/device.h"

namespace qoa_deblur {
namespace {

// Cached programs are loaded as code, so without a private folder there is no cache.
std::shared_ptr<vexa::GPUContext> gpu_context(const DepurpleClBlobs* blobs) {
  const std::string folder = platform::private_folder();
  log_line(kDebug, "initVexaEngine-> kernelPath: %s", folder.c_str());
  vexa::GPUContextBuilder builder;
  builder.SetStoragePath(folder);
  // The blobs are handed over as a pair or not at all: a binary with an empty parameter span is
  // ignored.
  if (blobs && !blobs->clBinary.empty() && !blobs->clParameter.empty()) {
    builder.SetOpenCLBinary(blobs->clBinary.data(), blobs->clBinary.size());
    builder.SetOpenCLParameter(blobs->clParameter.data(), blobs->clParameter.size());
  }
  return builder.Finalize();
}

}  // namespace

int initVexaEngine(EngineSlot& slot, const DepurpleClBlobs* blobs) {
  Stopwatch watch;
  vexa::VexaEngineConfig config(slot.network.runtime);
  config.SetCPUThreadPolicy(slot.network.cpu_threads, vexa::AFFINITY_NONE);
  config.SetGPUContext(gpu_context(blobs));
  config.SetGPUHints(vexa::PERF_HIGH, vexa::PRIORITY_HIGH);
  // The new engine is built before the assignment destroys the one in the slot, so for a moment
  // both may exist.
  slot.engine = std::make_unique<vexa::VexaEngine>(config);
  const vexa::VexaStatus status = slot.network.model.LoadInto(*slot.engine);
  if (!status.ok()) slot.engine.reset();
  log_line(kDebug, "initVexaEngine-> total_cost: %f", watch.lap_ms());
  return status.code();
}

bool runVexa(EngineSlot& slot, std::span<const float> input, std::span<float> output) {
  Stopwatch watch;
  // The null test comes first and ends the chain, so an empty slot yields false without running
  // the model.
  const bool succeeded = slot.engine && slot.network.model.Run(*slot.engine, input, output).ok();
  log_line(kDebug, "runVexa-> total_cost: %f", watch.lap_ms());
  return succeeded;
}

void Destroy(EngineSlot& slot) {
  Stopwatch watch;
  // Resetting an empty slot does nothing, so this may be called repeatedly.
  slot.engine.reset();
  log_line(kDebug, "Destroy-> total_cost: %f", watch.lap_ms());
}

}  // namespace qoa_deblur
