#pragma once

#include <opencv2/core.hpp>

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"

namespace qohdr {

// The phases of the bokeh pipeline, by which its collapse keeps the lock's corrections apart: the
// coarse levels, their second blend for the sake of a person, and the two finest levels.
enum BokehPhase : int { kCoarsePhase = -1, kPortraitPhase = -2, kFinePhase = -3 };

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0,
// and pulls its levels back into the 8-bit range.
//
// With BOKEH_CAMERA, `which` is the pipeline's phase (BokehPhase), for each of which `lock` keeps
// the corrections; the other modes leave it alone. The first two also restore light sources
// from `evm_pyr`, the dark frame's 8-bit pyramid, whose entry finest_level + k has the size of
// fused entry k.
// With FRONT_CAMERA only the levels above `which` are corrected, with REAR_CAMERA those above 1,
// and with SELFIE_PHASE2 none. With BOKEH_CAMERA the levels are counted by what they span, as in
// a 2048 x 1536 frame: a larger frame leaves its levels that are finer than any of that frame's
// uncorrected, and its detail follows the lines as far out as in that frame.
//
// The range lines narrow the detail of the finer levels with the picture (CarriedGain). Entry 0 of
// `cli_pyr` is level `finest_level` of the frames' pyramids. Where the coarsest entry is the result
// of an earlier collapse, `contrast` is the gain that its lines left on the picture, and the detail
// of every finer level follows it too. Returns the gain after this collapse's lines as well.
// With BOKEH_CAMERA, `highlights` say how much of each line's lift the levels above mid-grey are
// spared (apply_range()); by default none.
float oclMergeLaplacePyr_y(const SharedImages& cli_pyr, const SharedImages& evm_pyr, MergeType mode,
                           int which, Face_relate_para& lock, int finest_level = 0,
                           float contrast = 1, const HighlightsSpared& highlights = {});

// Without the bokeh mode. For the rear camera it mixes the reference into a `face` (a mask of 0 and
// 1, or empty) that the fusion has made much brighter. Entry k + 1 of the 8-bit `ev0_pyr` has the
// size of fused entry k.
// No capture calls this; its tests do.
void oclMergeLaplacePyr_y(const SharedImages& cli_pyr, MergeType mode, const SharedImages& ev0_pyr,
                          const cv::Mat& face);

}  // namespace qohdr
