// The modes that the simpler drivers have in common: they only sharpen one level and fit the range.
#pragma once

#include "fusion/collapse/merge_type.h"

namespace qohdr {

struct PlainMode {
  int sharpened_level;
  float detail_gain;
  float range_limit;  // 0 if the range is not fitted
  double lift_power;

  float gain_at(int level) const { return level == sharpened_level ? detail_gain : 1; }
};

// Throws for REAR_CAMERA_PHASE2 and unknown values.
PlainMode plain_mode(MergeType mode);

}  // namespace qohdr
