// The inference engine of the portrait segmenter.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "models/model.h"

namespace qohdr::bokeh {

struct ModelConfig {
  enum Device : int32_t { kCpu = 0, kGpu = 1, kAccelerator = 2 };  // any other value is the CPU

  int32_t device = kGpu;
  int32_t input_height = 184;
  int32_t input_width = 184;
  // A channel enters the network as (level - mean) / std_dev.
  std::array<float, 3> mean = {122.66f, 110.39f, 105.84f};  // R, G, B
  float std_dev = 255;
  int32_t gpu_perf_mode = 100;  // 0 and 28 ask for the normal clock, all others for the high one
};

// Owns the engine and the network's output. Results are `vexa::VexaStatus` codes: 0 is success.
class VexaPara {
 public:
  VexaPara(const models::Model& model, const ModelConfig& config);

  int CreateEngine();
  // Fails without an engine.
  int RunEngine();
  void ReleaseEngine() { engine_.reset(); }

  // No capture calls this; qohdr_portrait does, through the segmenter.
  bool runs_on(vexa::RuntimeType runtime) const;

  int64_t input_size() const { return models::ElementCount(model_.input_shape()); }
  // The values are not copied: they must stay until the run is over.
  void set_input(std::span<const float> values) { input_data_ = values; }
  // Background and person, pixel by pixel.
  float* output_data() { return output_data_.data(); }

 private:
  models::Model model_;
  ModelConfig config_;
  std::unique_ptr<vexa::VexaEngine> engine_;
  std::span<const float> input_data_;
  std::vector<float> output_data_;
};

}  // namespace qohdr::bokeh
