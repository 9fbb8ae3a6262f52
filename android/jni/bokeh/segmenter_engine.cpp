/*
 * Sets up the inference engine for the configured device, loads the model into it and runs it on
 * floats that the caller owns, into a buffer held here. CreateEngine has to succeed before
 * RunEngine can do any work. A failed load drops the engine again, so a null engine_ stands for
 * never created, failed and released alike, and the later calls test only that.
 */
#include "bokeh/segmenter_engine.h"

#include <algorithm>

#include "platform/device.h"

namespace qohdr::bokeh {
namespace {

vexa::RuntimeType runtime_of(int32_t device) {
  constexpr auto kAcceleratorRuntime = static_cast<vexa::RuntimeType>(3);  // the engine has none
  if (device == ModelConfig::kAccelerator) return kAcceleratorRuntime;
  return device == ModelConfig::kGpu ? vexa::RT_OPENCL : vexa::RT_CPU;
}

// Cached programs are loaded as code, so without a private folder there is no cache.
std::shared_ptr<vexa::GPUContext> gpu_context() {
  vexa::GPUContextBuilder builder;
  if (const std::string folder = platform::private_folder(); !folder.empty()) {
    builder.SetOpenCLCacheFullPath(folder + "/vexa_cl_compiled_qoaihdr.bin");
  }
  return builder.Finalize();
}

vexa::VexaEngineConfig engine_config(const ModelConfig& config) {
  vexa::VexaEngineConfig engine(runtime_of(config.device));
  engine.SetCPUThreadPolicy(0, vexa::AFFINITY_FAST_CORES);
  // Only the GPU needs a context and hints, so a CPU engine never asks for the program cache. The
  // default mode, 100, takes the high clock; the priority is low in either case.
  if (config.device == ModelConfig::kGpu) {
    const bool normal_clock = config.gpu_perf_mode == 0 || config.gpu_perf_mode == 28;
    engine.SetGPUContext(gpu_context());
    engine.SetGPUHints(normal_clock ? vexa::PERF_NORMAL : vexa::PERF_HIGH, vexa::PRIORITY_LOW);
  }
  return engine;
}

}  // namespace

// The output is sized from the model before there is an engine, so output_data() has its storage
// even if CreateEngine fails.
VexaPara::VexaPara(const models::Model& model, const ModelConfig& config)
    : model_(model), config_(config), output_data_(models::ElementCount(model.output_shape())) {}

int VexaPara::CreateEngine() {
  engine_ = std::make_unique<vexa::VexaEngine>(engine_config(config_));
  const vexa::VexaStatus status = model_.LoadInto(*engine_);
  if (!status.ok()) ReleaseEngine();
  return status.code();
}

int VexaPara::RunEngine() {
  if (!engine_) return vexa::VEXA_RUNTIME_ERROR;
  // Reads through the span from set_input, whose floats must still be alive here.
  return model_.Run(*engine_, input_data_, output_data_).code();
}

bool VexaPara::runs_on(vexa::RuntimeType runtime) const {
  return engine_ && std::ranges::count(engine_->GetRuntimeTypes(), runtime) > 0;
}

}  // namespace qohdr::bokeh
