#pragma once

#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"
#include "gpu/ops/tone_curve.h"

namespace qohdr {

// A face brighter than this in the reference shows halos.
inline constexpr float kBrightFaceMean = 110;

// How a driver that works in two passes expands and fits the levels of its first, by the scene.
struct FirstPassSettings {
  FirstPassSettings(const Face_relate_para& face_para, const ExposureStatistics& statistics);

  void expand(const SharedImages& cli_pyr, int level, const ClImage& ev0_level) const;

  // The excess that counts on the pass's `step`-th fitted level, from 0; the face lock holds it.
  RangeExcess excess(RangeExcess measured, int step, Face_relate_para& face_para) const;

  ToneLine line(RangeExcess counted) const;

  // Both in one.
  ToneLine line(RangeExcess measured, int step, Face_relate_para& face_para) const;

  float suppress_para;  // the power of the overshoot: smaller beside a bright face, to darken more
  float thre;           // the reference's level below which dark halos are decayed
  float scale1_limit;   // the most that the overshoot counts
};

}  // namespace qohdr
