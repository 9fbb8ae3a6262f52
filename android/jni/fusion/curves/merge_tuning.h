// What the tuning file says about the fusion on the rear cameras.
#pragma once

#include <optional>

#include "support/tuning.h"

namespace qohdr {

// algo_params/merge/<name>
Tuning merge_tuning(const char* name);

// The section of one camera. Its node is absent if the file leaves it out.
struct CameraTuning {
  Tuning node;
  const char* log_name;
};

// Nothing without a tuning file, and for the cameras that have no section.
std::optional<CameraTuning> camera_tuning(int camera_id);

// The two controls of the main camera's look.
struct WideTuning {
  float suppress_ratio = 0.5f;  // higher values pull the highlights further down
  float noise_control = 1;      // below 1, shadows take more of their detail from the bright frame

  static WideTuning load();

  bool more_ev_plus() const { return noise_control < 1; }

  // How many more fine levels are weighed by their own pixels: 0 to 2.
  int extra_fusion_levels() const;
};

}  // namespace qohdr
