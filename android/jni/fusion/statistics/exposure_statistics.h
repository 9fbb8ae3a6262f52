#pragma once

#include "support/exposure_reports.h"

namespace qohdr {

// Grey levels of the reference's luma below which a pixel counts towards ev0_dark_area.
inline constexpr int kDarkAreaLevel = 25;

// What a pipeline has measured on its exposures, as far as the blend drivers steer by it, beside
// what the host reported of them. Areas are shares of the image, 0 to 1.
struct ExposureStatistics {
  // From the reports in the frames' order, before anything is measured.
  explicit ExposureStatistics(const ExposureReports& reports)
      : first_ev(reports.ev[0]), reference_is_brightest(two_frames_are_darker(reports)) {}

  float ev0_expo_area = 0;   // clipped in the reference
  float ev0_white_area = 0;  // white or one level short in the reference, noise and all; V2 only
  float ev0_dark_area = 0;   // dark in the reference, below kDarkAreaLevel
  float ev0_hist_clip = 0;   // the level below the reference's darkest one; only logged
  float ev1x = 1;            // response to the dark frame's measured EV step, negated
  bool face_overexposed = false;
  float ev0_max_area_ratio = 0;  // the largest clipped blob of the dark frame
  int i_tone_node = 220;         // the level above which the second pass compresses highlights
  int first_ev;                  // the host's report for the first frame, in sixths of a stop
  bool reference_is_brightest;   // the two other frames are darker
};

}  // namespace qohdr
