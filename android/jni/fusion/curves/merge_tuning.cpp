/*
 * Looks up the merge section of the tuning file, by camera or for the main camera's two controls,
 * and falls back on the struct's defaults key by key.
 */
#include "fusion/curves/merge_tuning.h"

#include <qohdr/qohdr.h>

#include <algorithm>

#include "support/log.h"

namespace qohdr {

Tuning merge_tuning(const char* name) { return tuning_config()["algo_params"]["merge"][name]; }

std::optional<CameraTuning> camera_tuning(int camera_id) {
  // Leaves before the log line, so other cameras add nothing to the log.
  if (!tuning_config() || (camera_id != REAR_CAMERA1 && camera_id != REAR_EXTRA_WIDE)) return {};
  HDR_LOG_HERE();
  if (camera_id == REAR_CAMERA1) return CameraTuning{merge_tuning("wide"), "wide"};
  return CameraTuning{merge_tuning("ultra_wide"), "uw"};
}

WideTuning WideTuning::load() {
  const Tuning wide = merge_tuning("wide");
  const WideTuning defaults;
  return {wide["highlight_suppress"]["suppress_ratio"].value_or(defaults.suppress_ratio),
          wide["dark_area_boost"]["noise_control"].value_or(defaults.noise_control)};
}

int WideTuning::extra_fusion_levels() const {
  // The cast cuts downwards: a noise control of 0.6 gives 0.8 and so 0 levels, 0.5 gives 1, and 0
  // gives 2. The clamp covers values outside 0 to 1.
  return static_cast<int>(std::clamp(2 * (1 - noise_control), 0.0f, 2.0f));
}

}  // namespace qohdr
