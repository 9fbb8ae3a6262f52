// The inference engine of the purple-fringe module. Every call logs its time.
#pragma once

#include <memory>
#include <span>

#include "models/model.h"

namespace qoa_deblur {

// Precompiled programs and tuned kernel parameters for one GPU, in the engine's storage format.
// They count only together, and must outlive the engine. Without them programs are built from
// source.
struct DepurpleClBlobs {
  std::span<const unsigned char> clBinary;
  std::span<const unsigned char> clParameter;
};

// What is run, and where.
struct Network {
  models::Model model = models::depurple_gpu_downsample_4x_20210513();
  vexa::RuntimeType runtime = vexa::RT_OPENCL;
  int cpu_threads = -1;  // below 1: one per core
};

struct EngineSlot {
  Network network;
  std::unique_ptr<vexa::VexaEngine> engine = nullptr;
};

// Replaces the slot's engine, and returns its status code. A failure leaves the slot empty.
int initVexaEngine(EngineSlot& slot, const DepurpleClBlobs* blobs);

// One batch of patches. False without an engine, or if the run fails.
bool runVexa(EngineSlot& slot, std::span<const float> input, std::span<float> output);

void Destroy(EngineSlot& slot);

}  // namespace qoa_deblur
