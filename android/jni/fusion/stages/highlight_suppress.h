// The rear camera's second fusion phase. Where the reference is well exposed it looks more natural
// than any blend, so the first phase's luma is fused with it once more, and keeps the highlights.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/weight_maps.h"

namespace qohdr {

// Full-size 8-bit Gaussian pyramids of one depth.
struct SecondPhaseInput {
  const SharedPyramid& final_pyr;   // the first phase's luma
  const SharedPyramid& pyr_frame0;  // the darkest exposure
  const SharedPyramid& pyr_frame1;  // the second darkest
  const SharedPyramid& pyr_last;    // the brightest
  const SharedPyramid& pyr_ev0;     // the reference
  const cv::Mat& face_mask;         // the capture's, empty if there is no face
};

// Returns the luma at half size, in half floats. `is_fusion_phase2` asks for the stronger mode.
// The tone lines go into `debug_info`.
SharedImage wide_highlight_suppress(const SecondPhaseInput& input, Face_relate_para& face_para,
                                    const cv::Mat& dark_mask, bool is_fusion_phase2,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info);

// A Gaussian pyramid of the reference, down to level `levels`, with its highlights cut off.
SharedPyramid with_highlights_cut(const ClImage& ev0, int levels);

// The finest levels are weighed by their own pixels, the others by weight maps.
struct FineLevels {
  int count = 2;
  ClImage ev0_lut;
  ClImage fused_lut;
  bool is_indoor_phase2 = false;
};

// The fused Laplacian pyramid of two 8-bit Gaussian ones. The maps have the size of their level 2.
// The fine levels take the reference from `ev0`, the coarse ones, which carry the tone, from
// `ev0_tone`: the same pyramid, or reference_in_fused_tone(). Where the reference is clipped, its
// coarse levels give way to the fused luma.
SharedImages blend_with_reference(const SharedPyramid& fused, const SharedPyramid& ev0,
                                  const SharedPyramid& ev0_tone, const SecondPhaseWeights& weights,
                                  const FineLevels& fine);

}  // namespace qohdr
