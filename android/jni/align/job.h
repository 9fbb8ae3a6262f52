// What the steps of one alignment into GPU images share.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "align/exposures.h"
#include "align/flow/flow.h"
#include "align/global/parameters.h"
#include "align/prewarp.h"
#include "support/timer.h"

namespace qohdr {

// The timer's first stage in the entries that name their stages.
inline constexpr char kFirstAlignStage[] = "local align modify interface ...";

// Tasks may use all of it but the timer.
struct AlignmentJob {
  // Checks the frames and their images, and reads the tuning of global alignment.
  AlignmentJob(std::string first_stage, Exposures exposures, const SharedImages& y_clis,
               const SharedImages& uv_clis, int finest_level);

  // The camera's motion between frame i and `target`.
  GlobalMotion global_motion(int i, const BinnedLuma& target) const {
    return estimate_global_motion(global, frames[i].y, target);
  }

  // Put frames into their images as they are.
  void copy(int i) const { out[i].upload(frames[i]); }
  void copy_from(int first) const;

  const BinnedLuma& reference_luma() const { return lumas[frames.ref()]; }

  MyTimer timer;
  const Exposures frames;
  const std::vector<GpuPlanes> out;
  const DIS_PARA para;
  std::vector<BinnedLuma> lumas;
  GLOBAL_ALIGN_PARA global;
};

}  // namespace qohdr
