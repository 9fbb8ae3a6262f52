// The rear pipelines blend four frames at half size, correct the tones there, and add the finest
// detail last: three quarters of the pixels are then touched only once.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/curves/tone_lut.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"

namespace qohdr {

// Factors on the finest detail.
struct DetailGains {
  float decay_para = 1;  // on that of the last frame
  float boost_para = 1;  // on all that stands out from noise
};

struct HalfSizeBlend {
  // The place of the reference among the four frames, which come darkest first.
  static constexpr int kReference = 2;

  SharedPyramids luma_pyramids;
  SharedImage last_frame;  // supplies the last frame's finest detail
  FrameLuts level_luts;    // the frames' weights on the finest levels

  // The dark masks of the first two frames, which may be one and the same. Level 0 of the first
  // becomes the full-size luma, so later steps take their mask from level 1.
  SharedPyramid dark_mask_pyramid;
  SharedPyramid dark_mask_pyramid_1;

  SharedImage result_image = {};   // the fused luma so far, half float
  SharedPyramid fused_gauss = {};  // the first phase's luma, once the second has run

  // The brightest frame's brightest pixels nearby (brightest_nearby()), where the finest detail's
  // shadows beside a white are held to the base they get; without it they are held nowhere.
  SharedImage brightest_nearby = {};

  bool had_second_phase() const { return !fused_gauss.empty(); }
};

// The 8-bit luma at full size, with the detail of all four frames. Gives their finest levels up,
// but for the reference's.
SharedImage add_frames_detail(HalfSizeBlend& blend, DetailGains gains);

struct SecondPhase {
  DetailGains gains;
  int second_darkest = 1;  // the frame that the tone fit takes for it
  bool is_fusion_phase2 = true;
  cv::Mat dark_mask = {};
  cv::Mat face_mask = {};  // the capture's, empty if there is no face
};

// Completes the first phase's luma, and replaces result_image by its blend with the reference.
// The tone lines go into `debug_info`.
void run_rear_second_phase(HalfSizeBlend& blend, const SecondPhase& phase,
                           const ExposureStatistics& statistics, Face_relate_para& face_para,
                           exif_needed_info& debug_info);

// After that: the 8-bit luma at full size, with the detail of the reference and of the first phase.
// `more_ev_plus` trusts the latter in the shadows.
SharedImage add_second_phase_detail(HalfSizeBlend& blend, bool is_fusion_phase2, bool more_ev_plus);

}  // namespace qohdr
